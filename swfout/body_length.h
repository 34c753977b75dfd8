#ifndef QUILLORN_SWFOUT_BODY_LENGTH_H
#define QUILLORN_SWFOUT_BODY_LENGTH_H

#include <cstdint>

#include "swf/header.h"

/// The body's length as FileLength will state it: every body byte is
/// counted here before it is written, however it reaches the file (deflated,
/// copied by the kernel, or copied from an original stream), because an
/// output that FileLength cannot describe must not be written on.
class CBodyLength {
 public:
  /// Counts `length` more body bytes. @returns false, counting nothing,
  /// when the file would reach the limit.
  bool add(uint64_t length) {
    if (!fitsFileLength(bytes + length + kHeaderSize)) return false;
    bytes += length;
    return true;
  }
  /// Body bytes counted so far.
  uint64_t body() const { return bytes; }
  /// What FileLength says: the header and the body.
  uint32_t fileLength() const { return static_cast<uint32_t>(bytes + kHeaderSize); }

 private:
  uint64_t bytes = 0;
};

#endif  // QUILLORN_SWFOUT_BODY_LENGTH_H
