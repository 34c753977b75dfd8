#include "swf/header.h"

#include <cstring>
#include <initializer_list>

#include "swf/little_endian.h"

const char* signatureOf(Compression compression) {
  switch (compression) {
    case Compression::None: return "FWS";
    case Compression::Zlib: return "CWS";
    case Compression::Lzma: return "ZWS";
  }
  return "FWS";
}

bool readHeader(std::FILE* input, Header& header) {
  unsigned char start[kHeaderSize];
  const size_t got = std::fread(start, 1, sizeof start, input);
  // A directory opens on POSIX but cannot be read.
  if (std::ferror(input)) return false;
  header = Header();
  // No movie fits in less than its header.
  if (got < sizeof start) return true;
  for (const Compression compression : {Compression::None, Compression::Zlib, Compression::Lzma}) {
    if (std::memcmp(start, signatureOf(compression), 3) == 0) {
      header.movie = true;
      header.compression = compression;
    }
  }
  header.version = start[3];
  header.fileLength = readLittleEndian32(start + 4);
  return true;
}

bool readLzmaHeader(std::FILE* input, LzmaHeader& header, bool& whole) {
  unsigned char rest[4 + kLzmaPropertiesSize];
  const size_t got = std::fread(rest, 1, sizeof rest, input);
  if (std::ferror(input)) return false;
  whole = got == sizeof rest;
  header = LzmaHeader();
  if (!whole) return true;
  header.compressedLength = readLittleEndian32(rest);
  std::memcpy(header.properties, rest + 4, kLzmaPropertiesSize);
  return true;
}
