#include "driver/input_header.h"

#include <cstring>

bool readInputHeader(std::FILE* input, InputHeader& header) {
  unsigned char start[4];
  const size_t got = std::fread(start, 1, 4, input);
  // A directory opens on POSIX but cannot be read.
  if (std::ferror(input)) return false;
  header = InputHeader();
  header.kind = InputKind::NotMovie;
  if (got >= 3 && std::memcmp(start, "FWS", 3) == 0) header.kind = InputKind::Plain;
  if (got >= 3 && std::memcmp(start, "CWS", 3) == 0) header.kind = InputKind::Zlib;
  if (got >= 3 && std::memcmp(start, "ZWS", 3) == 0) header.kind = InputKind::Lzma;
  if (got == 4) header.version = start[3];
  // A failure here stays on the file and is seen by the first read of the body.
  unsigned char fileLength[4];
  std::fread(fileLength, 1, 4, input);
  return true;
}
