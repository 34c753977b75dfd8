// The one reader of a body, as the pass and the listing share it: the
// header read before it, the plain body sought over in a regular file and
// read and dropped in a pipe, and a compressed body inflated to its end or
// to its damage.
#include "swf/body_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "swf/header.h"
#include "swf/inflate_decoder.h"
#include "swf/io_size.h"
#include "swf/original_rest.h"
#include "tests/unit/file_io.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/test_bytes.h"

namespace {

using testutil::Bytes;

Bytes withHeader(const char* signature, const Bytes& body) {
  Bytes file(kHeaderSize + body.size());
  std::memcpy(file.data(), signature, 3);
  file[3] = 10;  // Version; FileLength stays 0, as the body is read to the end
  std::memcpy(file.data() + kHeaderSize, body.data(), body.size());
  return file;
}

TEST(Header, SignatureVersionAndFileLength) {
  struct Case {
    Bytes start;
    bool movie;
    Compression compression;
  };
  const Case cases[] = {
      {{'F', 'W', 'S', 9, 0x10, 0x20, 0x30, 0x40}, true, Compression::None},
      {{'C', 'W', 'S', 9, 0x10, 0x20, 0x30, 0x40}, true, Compression::Zlib},
      {{'Z', 'W', 'S', 9, 0x10, 0x20, 0x30, 0x40}, true, Compression::Lzma},
      {{'G', 'I', 'F', 9, 0x10, 0x20, 0x30, 0x40}, false, Compression::None},
      {{'F', 'W', 'S', 9, 0x10, 0x20, 0x30}, false, Compression::None},  // shorter than a header
  };
  testutil::ScopedTempDir dir;
  for (const Case& c : cases) {
    testutil::writeFile(dir.file("in.swf"), c.start);
    std::FILE* file = std::fopen(dir.file("in.swf").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const Result<Header> read = readHeader(file);
    std::fclose(file);
    ASSERT_TRUE(read);
    const Header& header = *read;
    EXPECT_EQ(header.movie, c.movie);
    if (!c.movie) continue;
    EXPECT_EQ(header.compression, c.compression);
    EXPECT_EQ(std::string(signatureOf(c.compression)), std::string(c.start.begin(), c.start.begin() + 3));
    EXPECT_EQ(header.version, 9);
    EXPECT_EQ(header.fileLength, 0x40302010u);
  }
}

// Reads `file` from its header on as the listing does: the first window by
// the reader, then a read, a skip over several chunks, a read, and the rest
// passed over. @returns the bytes read, the length found, and whether it failed.
struct Walked {
  Bytes early;
  Bytes late;
  uint64_t length = 0;
  bool failed = false;
  MessageId what = MessageId::InputReadFailed;
};

Walked walk(CBodyReader& reader, std::FILE* file) {
  Walked walked;
  EXPECT_TRUE(readHeader(file));
  EXPECT_TRUE(reader.setup());
  std::vector<unsigned char> chunk(kIoSize);
  const Result<Chunk> first = reader.next(chunk.data(), 1024);
  EXPECT_TRUE(first);
  CBodyCursor cursor(reader, chunk.data(), first ? first->count : 0, first ? first->finished : true);
  walked.early.resize(2000);
  walked.early.resize(cursor.read(walked.early.data(), 2000));
  cursor.skip(2 * kIoSize + 7);
  walked.late.resize(100);
  walked.late.resize(cursor.read(walked.late.data(), 100));
  cursor.skip(UINT64_MAX);
  walked.length = cursor.position();
  const Result<> status = cursor.status();
  walked.failed = !status;
  if (walked.failed) walked.what = status.report().message;
  return walked;
}

void expectWholeBody(const Walked& walked, const Bytes& body) {
  EXPECT_FALSE(walked.failed);
  EXPECT_EQ(walked.early, testutil::slice(body, 0, 2000));
  EXPECT_EQ(walked.late, testutil::slice(body, 2000 + 2 * kIoSize + 7, 100));
  EXPECT_EQ(walked.length, body.size());
}

const Bytes kBody = testutil::randomBytes(3 * kIoSize + 123, 29);

TEST(PlainReader, SeeksOverARegularFile) {
  testutil::ScopedTempDir dir;
  testutil::writeFile(dir.file("in.swf"), withHeader("FWS", kBody));
  std::FILE* file = std::fopen(dir.file("in.swf").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  CPlainReader reader(file);
  expectWholeBody(walk(reader, file), kBody);
  std::fclose(file);
}

TEST(PlainReader, ReadsAcrossTheEdgesOfItsBlocks) {
  // File offsets: the body begins at 8, so that body offset b lies at b + 8
  // and the edges of the blocks at body offsets 4088, 8184, ...
  const uint64_t edge = kTagBlockSize - kHeaderSize;
  const Bytes body = testutil::randomBytes(5 * kTagBlockSize + 10, 31);
  struct Step {
    uint64_t at;  // body offset, passed over to from where the last read ended
    uint32_t read;
  };
  // From the end of the first chunk (1024): a header of 2 bytes across an
  // edge, one of 6, one inside the same block, one ending at an edge, one
  // beginning at it, a read of a block and more, a skip over several
  // blocks, a read cut by the end.
  const Step steps[] = {
      {edge - 1, 2},
      {2 * kTagBlockSize - kHeaderSize - 3, 6},
      {2 * kTagBlockSize, 2},
      {3 * kTagBlockSize - kHeaderSize - 2, 2},
      {3 * kTagBlockSize - kHeaderSize, 2},
      {3 * kTagBlockSize + 100, kTagBlockSize + 5},
      {body.size() - 3, 40},
  };
  testutil::ScopedTempDir dir;
  testutil::writeFile(dir.file("in.swf"), withHeader("FWS", body));
  std::FILE* file = std::fopen(dir.file("in.swf").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(readHeader(file));
  CPlainReader reader(file);
  std::vector<unsigned char> chunk(kIoSize);
  const Result<Chunk> first = reader.next(chunk.data(), 1024);
  ASSERT_TRUE(first);
  CBodyCursor cursor(reader, chunk.data(), first->count, first->finished);
  for (const Step& step : steps) {
    SCOPED_TRACE("body offset " + std::to_string(step.at));
    const uint64_t gap = step.at - cursor.position();
    ASSERT_EQ(cursor.skip(gap), gap);
    Bytes got(step.read);
    got.resize(cursor.read(got.data(), step.read));
    EXPECT_EQ(got, testutil::slice(body, step.at, std::min<uint64_t>(step.read, body.size() - step.at)));
  }
  EXPECT_EQ(cursor.position(), body.size());
  EXPECT_EQ(cursor.skip(UINT64_MAX), 0u);
  EXPECT_TRUE(cursor.status().ok());
  std::fclose(file);
}

#ifndef _WIN32
TEST(PlainReader, ReadsAndDropsWhatAPipeHolds) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const Bytes whole = withHeader("FWS", kBody);
  std::thread writer([&] {
    size_t done = 0;
    while (done < whole.size()) {
      const ssize_t wrote = write(ends[1], whole.data() + done, whole.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    close(ends[1]);
  });
  std::FILE* file = fdopen(ends[0], "rb");
  ASSERT_NE(file, nullptr);
  CPlainReader reader(file);
  const Walked walked = walk(reader, file);
  std::fclose(file);
  writer.join();
  expectWholeBody(walked, kBody);
}
#endif

Bytes deflated(const Bytes& body) {
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, body.data(), static_cast<uLong>(body.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

TEST(InflateReader, ReadsTheWholeStreamOrFailsAtItsDamage) {
  // Text deflates to a stream many times shorter than the body.
  const Bytes body = testutil::textBytes(3 * kIoSize + 123);
  const Bytes stream = deflated(body);
  testutil::ScopedTempDir dir;
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut in half" : "whole");
    const Bytes written = cut ? testutil::slice(stream, 0, stream.size() / 2) : stream;
    testutil::writeFile(dir.file("in.swf"), withHeader("CWS", written));
    std::FILE* file = std::fopen(dir.file("in.swf").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    CInflateDecoder reader(file);
    const Walked walked = walk(reader, file);
    std::fclose(file);
    if (!cut) {
      expectWholeBody(walked, body);
      continue;
    }
    EXPECT_TRUE(walked.failed);
    EXPECT_EQ(walked.what, MessageId::InflateFailed);
    EXPECT_LT(walked.length, body.size());
  }
}

// A conversion's inflater, told an edit, ends a chunk at the first block
// boundary a window past it and then yields the rest as the original's own
// bytes: from the one after the shared byte up to the Adler-32, with counts
// that add up to the body's rest and the whole body's Adler-32, as the
// output pulls them. Damage after the point shows only once the blocks
// before it were yielded.
TEST(InflateReader, YieldsTheRestAsTheOriginalsOwnBlocks) {
  // Letters at random, which deflate to many blocks.
  Bytes body = testutil::randomBytes(8 * kIoSize, 3);
  for (unsigned char& byte : body) byte = static_cast<unsigned char>('a' + byte % 16);
  const Bytes stream = deflated(body);
  testutil::ScopedTempDir dir;
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged near its end" : "whole");
    Bytes written = stream;
    if (damaged) written[written.size() - 40] ^= 0x5A;
    testutil::writeFile(dir.file("in.swf"), withHeader("CWS", written));
    std::FILE* file = std::fopen(dir.file("in.swf").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(readHeader(file));
    CInflateDecoder reader(file, true);
    ASSERT_TRUE(reader.setup());
    Bytes chunk(kIoSize);
    // The edit window, one byte of it changed: the point lies a window
    // past it, where the second inflater (if there is one) can read on.
    Result<Chunk> got = reader.next(chunk.data(), 1024);
    ASSERT_TRUE(got);
    const uint32_t count = got->count;
    Bytes edited(chunk.begin(), chunk.begin() + count);
    edited[15] ^= 0x08;
    ASSERT_TRUE(reader.edited(chunk.data(), count, edited.data(), count));
    uint64_t read = count;
    while (reader.rest() == nullptr && !got->finished) {
      got = reader.next(chunk.data(), kIoSize);
      ASSERT_TRUE(got);
      read += got->count;
    }
    COriginalRest* rest = reader.rest();
    ASSERT_NE(rest, nullptr);
    const SplicePoint point = rest->point();
    EXPECT_EQ(point.decoded, read);
    EXPECT_EQ(point.adler, adler32(adler32(0, nullptr, 0), body.data(), static_cast<uInt>(read)));
    Bytes copied;
    uint64_t decoded = 0;
    bool ended = false;
    bool ok = true;
    MessageId failure = MessageId::InputReadFailed;
    while (!ended) {
      const Result<RestBlock> block = rest->nextBlock();
      ok = block.ok();
      if (!ok) {
        failure = block.report().message;
        break;
      }
      ended = block->ended;
      decoded += block->decoded;
      copied.insert(copied.end(), block->bytes, block->bytes + block->length);
    }
    std::fclose(file);
    const size_t from = static_cast<size_t>(point.bit / 8 + 1);
    if (damaged) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(failure, MessageId::InflateFailed);
      // What went out is the original's, and stops before the trailer.
      ASSERT_LE(from + copied.size(), written.size() - 4);
      EXPECT_TRUE(std::equal(copied.begin(), copied.end(), written.begin() + from));
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_TRUE(copied == testutil::slice(stream, from, stream.size() - 4 - from));
    EXPECT_EQ(decoded, body.size() - read);
    EXPECT_EQ(rest->decodedAfterPoint(), body.size() - read);
    EXPECT_EQ(rest->wholeAdler(), adler32(adler32(0, nullptr, 0), body.data(), static_cast<uInt>(body.size())));
  }
}

}  // namespace
