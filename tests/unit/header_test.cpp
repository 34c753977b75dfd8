// The header's bytes as they are written, read back and judged: the one
// place that knows where its fields stand.
#include "swf/header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "swf/little_endian.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes written(Compression compression, uint8_t version, uint32_t fileLength, const LzmaHeader* lzma = nullptr) {
  Bytes bytes(kLzmaHeaderSize, 0xEE);
  bytes.resize(writeHeader(bytes.data(), compression, version, fileLength, lzma));
  return bytes;
}

TEST(Header, WritesEachSignatureVersionAndFileLength) {
  EXPECT_EQ(written(Compression::None, 8, 0x12345678), (Bytes{'F', 'W', 'S', 8, 0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(written(Compression::Zlib, 10, 0), (Bytes{'C', 'W', 'S', 10, 0, 0, 0, 0}));
  LzmaHeader lzma;
  lzma.compressedLength = 0x0A0B0C0D;
  const unsigned char properties[kLzmaPropertiesSize] = {0x5D, 0x00, 0x00, 0x10, 0x00};
  for (uint32_t i = 0; i < kLzmaPropertiesSize; ++i) lzma.properties[i] = properties[i];
  EXPECT_EQ(written(Compression::Lzma, 13, 0xFFFFFFFF, &lzma),
            (Bytes{'Z', 'W', 'S', 13, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A, 0x5D, 0x00, 0x00, 0x10, 0x00}));
}

TEST(Header, ReadsBackWhatIsWritten) {
  for (const Compression compression : {Compression::None, Compression::Zlib, Compression::Lzma}) {
    const Bytes bytes = written(compression, 9, 0x00C0FFEE);
    const Header header = parseHeader(bytes.data(), bytes.size());
    EXPECT_TRUE(header.movie);
    EXPECT_EQ(header.compression, compression);
    EXPECT_EQ(header.version, 9);
    EXPECT_EQ(header.fileLength, 0x00C0FFEEu);
    // One byte short is no movie.
    EXPECT_FALSE(parseHeader(bytes.data(), bytes.size() - 1).movie);
  }
}

TEST(Header, LittleEndianWriteIsTheReadsInverse) {
  for (const uint32_t value : {0u, 1u, 0x80u, 0x12345678u, 0xFFFFFFFFu}) {
    unsigned char bytes[4];
    writeLittleEndian32(bytes, value);
    EXPECT_EQ(bytes[0], value & 0xFF);
    EXPECT_EQ(readLittleEndian32(bytes), value);
  }
}

TEST(Header, MarkedUnfinishedIsAMovieWithFileLengthZero) {
  struct Case {
    Bytes header;
    bool marked;
  };
  const Case cases[] = {
      {{'F', 'W', 'S', 8, 0, 0, 0, 0}, true},
      {{'C', 'W', 'S', 10, 0, 0, 0, 0}, true},
      {{'Z', 'W', 'S', 13, 0, 0, 0, 0}, true},
      {{'F', 'W', 'S', 0, 0, 0, 0, 0}, true},   // the Version plays no part
      {{'F', 'W', 'S', 8, 1, 0, 0, 0}, false},  // every FileLength byte counts
      {{'F', 'W', 'S', 8, 0, 0, 0, 1}, false},
      {{'X', 'W', 'S', 8, 0, 0, 0, 0}, false},  // no movie
      {{'f', 'w', 's', 8, 0, 0, 0, 0}, false},
      {{'F', 'W', 'S', 8, 0, 0, 0}, false},     // shorter than a header
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isMarkedUnfinished(c.header.data(), c.header.size()), c.marked)
        << std::string(c.header.begin(), c.header.end());
  }
}

TEST(Header, FileLengthFitsUpTo4GiBLessOne) {
  EXPECT_TRUE(fitsFileLength(0));
  EXPECT_TRUE(fitsFileLength(0xFFFFFFFFu));
  EXPECT_FALSE(fitsFileLength(uint64_t{1} << 32));
  EXPECT_FALSE(fitsFileLength(UINT64_MAX));
}

}  // namespace
