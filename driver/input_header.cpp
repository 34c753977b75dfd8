#include "driver/input_header.h"

#include <cstring>

bool readInputHeader(std::FILE* input, InputHeader& header) {
  unsigned char start[8];
  const size_t got = std::fread(start, 1, sizeof start, input);
  // A directory opens on POSIX but cannot be read.
  if (std::ferror(input)) return false;
  header = InputHeader();
  header.kind = InputKind::NotMovie;
  // No movie fits in less than its header.
  if (got < sizeof start) return true;
  if (std::memcmp(start, "FWS", 3) == 0) header.kind = InputKind::Plain;
  if (std::memcmp(start, "CWS", 3) == 0) header.kind = InputKind::Zlib;
  if (std::memcmp(start, "ZWS", 3) == 0) header.kind = InputKind::Lzma;
  header.version = start[3];
  header.fileLength = static_cast<uint32_t>(start[4]) | static_cast<uint32_t>(start[5]) << 8 |
                      static_cast<uint32_t>(start[6]) << 16 | static_cast<uint32_t>(start[7]) << 24;
  return true;
}
