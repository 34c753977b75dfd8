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
  const size_t lengthGot = std::fread(fileLength, 1, 4, input);
  header.whole = got == 4 && lengthGot == 4;
  if (header.whole) {
    header.fileLength = static_cast<uint32_t>(fileLength[0]) | static_cast<uint32_t>(fileLength[1]) << 8 |
                        static_cast<uint32_t>(fileLength[2]) << 16 | static_cast<uint32_t>(fileLength[3]) << 24;
  }
  return true;
}
