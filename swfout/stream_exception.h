#ifndef QUILLORN_SWFOUT_STREAM_EXCEPTION_H
#define QUILLORN_SWFOUT_STREAM_EXCEPTION_H

#include <string>

/// The one exception of the output stream: the text that the report names,
/// one of the message table's (in the encoding chosen for the console) or
/// one of zlib's English texts. Thrown and caught by value.
class CStreamException {
 public:
  explicit CStreamException(const std::string& message) : message(message) {}

  const char* getMessage() const { return message.c_str(); }

 private:
  std::string message;
};

#endif  // QUILLORN_SWFOUT_STREAM_EXCEPTION_H
