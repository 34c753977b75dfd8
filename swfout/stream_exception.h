#ifndef QUILLORN_SWFOUT_STREAM_EXCEPTION_H
#define QUILLORN_SWFOUT_STREAM_EXCEPTION_H

#include <string>

/// The one exception of the output stream's encoders: the text that the
/// report names, one of the message table's (in the encoding chosen for the
/// console) or one of zlib's English texts. Thrown and caught by value, and
/// caught inside swfout/: the stream's operations return it as a Report.
class CStreamException {
 public:
  explicit CStreamException(const std::string& message, bool beyondFileLength = false)
      : message(message), beyond(beyondFileLength) {}

  const char* getMessage() const { return message.c_str(); }
  /// The body would outgrow what FileLength can count: no output could
  /// take it, so it is the input's refusal, not a failed write.
  bool beyondFileLength() const { return beyond; }

 private:
  std::string message;
  bool beyond;
};

#endif  // QUILLORN_SWFOUT_STREAM_EXCEPTION_H
