#ifndef QUILLORN_SWFOUT_STREAM_EXCEPTION_H
#define QUILLORN_SWFOUT_STREAM_EXCEPTION_H

#include <cstdint>
#include <string>

/// The one exception of the output stream: a code (always 0) and a message,
/// Japanese text in CP932 or one of zlib's English texts. Thrown and caught
/// by value.
class CStreamException {
 public:
  CStreamException(const char* message, int32_t code);
  CStreamException(const CStreamException& other) = default;
  CStreamException& operator=(const CStreamException& other) = default;
  virtual ~CStreamException() = default;

  int32_t getCode() const { return code; }
  /// @returns the message text, an empty text when there is none.
  const char* getMessage() const { return message.c_str(); }

 private:
  int32_t code;
  std::string message;
};

#endif  // QUILLORN_SWFOUT_STREAM_EXCEPTION_H
