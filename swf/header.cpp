/*
 * Converts between the opening bytes of a movie file and a Header. readHeader takes 8 bytes from
 * the stream and has parseHeader judge them; for a ZWS movie readLzmaHeader has to follow
 * directly, as it reads on from where the stream then stands. writeHeader lays the same fields out
 * at the same offsets.
 */
#include "swf/header.h"

#include <cstring>
#include <initializer_list>

#include "platform/system_error.h"
#include "swf/little_endian.h"

const char* signatureOf(Compression compression) {
  switch (compression) {
    case Compression::None: return "FWS";
    case Compression::Zlib: return "CWS";
    case Compression::Lzma: return "ZWS";
  }
  return "FWS";
}

Header parseHeader(const unsigned char* bytes, size_t size) {
  Header header;
  // No movie fits in less than its header.
  if (size < kHeaderSize) return header;
  for (const Compression compression : {Compression::None, Compression::Zlib, Compression::Lzma}) {
    if (std::memcmp(bytes, signatureOf(compression), kSignatureSize) == 0) {
      header.movie = true;
      header.compression = compression;
    }
  }
  // Filled in even when no signature matched, so `movie` has to be tested before these two mean
  // anything.
  header.version = bytes[kSignatureSize];
  header.fileLength = readLittleEndian32(bytes + kFileLengthOffset);
  return header;
}

bool isMarkedUnfinished(const unsigned char* header, size_t size) {
  const Header parsed = parseHeader(header, size);
  // Too short an input also leaves fileLength at 0; `movie` keeps it from counting as unfinished.
  return parsed.movie && parsed.fileLength == 0;
}

size_t writeHeader(unsigned char* bytes, Compression compression, uint8_t version, uint32_t fileLength,
                   const LzmaHeader* lzma) {
  std::memcpy(bytes, signatureOf(compression), kSignatureSize);
  bytes[kSignatureSize] = version;
  writeLittleEndian32(bytes + kFileLengthOffset, fileLength);
  // The pointer decides, not `compression`: with it, `bytes` needs room for 8 + 4 + 5 = 17 bytes.
  if (lzma == nullptr) return kHeaderSize;
  writeLittleEndian32(bytes + kCompressedLengthOffset, lzma->compressedLength);
  std::memcpy(bytes + kCompressedLengthOffset + 4, lzma->properties, kLzmaPropertiesSize);
  return kLzmaHeaderSize;
}

Result<Header> readHeader(std::FILE* input) {
  unsigned char start[kHeaderSize];
  const size_t got = std::fread(start, 1, sizeof start, input);
  // A directory opens on POSIX but cannot be read.
  if (std::ferror(input)) return Report{MessageId::InputNotOpened, std::string(), platform::lastSystemError().code};
  // After a short read the tail of `start` is unset, but parseHeader returns before looking at it.
  return parseHeader(start, got);
}

Result<std::optional<LzmaHeader>> readLzmaHeader(std::FILE* input) {
  unsigned char rest[4 + kLzmaPropertiesSize];
  const size_t got = std::fread(rest, 1, sizeof rest, input);
  if (std::ferror(input)) return Report{MessageId::InputReadFailed, std::string(), platform::lastSystemError().code};
  if (got != sizeof rest) return std::optional<LzmaHeader>();
  LzmaHeader header;
  header.compressedLength = readLittleEndian32(rest);
  std::memcpy(header.properties, rest + 4, kLzmaPropertiesSize);
  return std::optional<LzmaHeader>(header);
}
