// Compressed output: the header, one zlib stream of the body behind it,
// checked with zlib's own inflate, and real write failures on the way.
#include <gtest/gtest.h>
#include <zlib.h>

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "swfout/swf_file_out_stream.h"
#include "tests/unit/given_rest.h"
#include "tests/unit/file_size_limit.h"
#include "tests/unit/limited_stream_run.h"
#include "tests/unit/stream_test_util.h"
#include "tests/unit/file_io.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/test_bytes.h"
#include "tests/unit/unfinished_output.h"

namespace {

using testutil::Bytes;
using testutil::kReturned;
using testutil::outcomeOf;
using testutil::readFile;
using testutil::ScopedTempDir;

struct Inflated {
  int result = Z_OK;    // of the last inflate call
  size_t consumed = 0;  // bytes of the input that the stream took
  Bytes data;
};

// Inflates one zlib stream from the start of `input`.
Inflated inflateAll(const Bytes& input) {
  Inflated out;
  z_stream stream = {};
  if (inflateInit(&stream) != Z_OK) {
    out.result = Z_STREAM_ERROR;
    return out;
  }
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  unsigned char buffer[65536];
  do {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    out.result = inflate(&stream, Z_NO_FLUSH);
    out.data.insert(out.data.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  } while (out.result == Z_OK);
  out.consumed = input.size() - stream.avail_in;
  inflateEnd(&stream);
  return out;
}

uint32_t adler32Of(const Bytes& data) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

// Everything a compressed file must be for `body`.
void expectCompressedFileOf(const Bytes& file, uint8_t version, const Bytes& body) {
  ASSERT_GE(file.size(), 8u + 6u);
  EXPECT_EQ(testutil::slice(file, 0, 4), (Bytes{'C', 'W', 'S', version}));
  EXPECT_EQ(testutil::littleEndian32(file, 4), static_cast<uint32_t>(body.size() + 8));
  const Bytes stream = testutil::slice(file, 8);
  EXPECT_EQ(testutil::slice(stream, 0, 2), (Bytes{0x78, 0x9C}));
  const uint32_t adler = adler32Of(body);
  EXPECT_EQ(testutil::slice(stream, stream.size() - 4),
            (Bytes{static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                   static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)}));
  const Inflated inflated = inflateAll(stream);
  EXPECT_EQ(inflated.result, Z_STREAM_END);
  EXPECT_EQ(inflated.consumed, stream.size()) << "bytes follow the zlib stream";
  EXPECT_EQ(inflated.data.size(), body.size());
  EXPECT_TRUE(inflated.data == body) << "the stream does not inflate to the body";
}

TEST(DeflateEncoder, EmptyBodyIsAnEmptyZlibStream) {
  ScopedTempDir dir;
  for (uint8_t version : {9, 8}) {
    const std::string path = dir.file("empty.swf");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), version, testutil::compressionOf(true));
    CSwfFileOutStream& stream = *held;
    testutil::succeed(stream.write(nullptr, 0));
    testutil::succeed(stream.commit());
    EXPECT_EQ(readFile(path), (Bytes{'C', 'W', 'S', version, 0x08, 0x00, 0x00, 0x00, 0x78, 0x9C, 0x03,
                                     0x00, 0x00, 0x00, 0x00, 0x01}));
  }
}

// Bodies of the sizes that matter, in the driver's 1024-byte pieces and in
// pieces larger than the staging buffer, which the stream takes in slices.
TEST(DeflateEncoder, BodyComesBackWhole) {
  struct Case {
    const char* name;
    Bytes body;
    size_t piece;
  };
  const std::vector<Case> cases = {
      {"1 byte", testutil::randomBytes(1, 1), 1024},
      {"one full piece", testutil::randomBytes(1024, 2), 1024},
      {"2 * 1024 + 952, text", testutil::textBytes(2 * 1024 + 952), 1024},
      {"2 * 1024 + 952, random", testutil::randomBytes(2 * 1024 + 952, 3), 1024},
      {"6 MiB of text", testutil::textBytes(6 << 20), 1024},
      {"3 MiB random", testutil::randomBytes(3 << 20, 4), 1024},
      {"1025-byte pieces", testutil::randomBytes(10000, 5), 1025},
      {"3000-byte pieces", testutil::textBytes(10000), 3000},
      {"3 MiB random in one write", testutil::randomBytes(3 << 20, 6), 3 << 20},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("body.swf");
    testutil::writeSwf(path, 9, true, c.body, c.piece);
    expectCompressedFileOf(readFile(path), 9, c.body);
  }
}

// A body of random bytes whose compressed file size is `wanted` modulo
// `modulus`, found by changing the body's length: each byte more makes the
// stored deflate data about one byte longer.
Bytes bodyForFileSize(const std::string& path, size_t start, uint32_t seed, size_t modulus,
                      size_t wanted) {
  long length = static_cast<long>(start);
  for (int attempt = 0; attempt < 20 && length > 0; ++attempt) {
    const Bytes body = testutil::randomBytes(static_cast<size_t>(length), seed);
    testutil::writeSwf(path, 9, true, body);
    const long rest = static_cast<long>(readFile(path).size() % modulus);
    long change = static_cast<long>(wanted) - rest;
    if (change == 0) return body;
    // The nearer way round.
    if (change > static_cast<long>(modulus / 2)) change -= static_cast<long>(modulus);
    if (change < -static_cast<long>(modulus / 2)) change += static_cast<long>(modulus);
    length += change;
  }
  ADD_FAILURE() << "no body gives a file of the size wanted";
  return {};
}

// A zlib stream that ends exactly on a 1024-byte block: the last block is
// written once and nothing follows it.
TEST(DeflateEncoder, StreamOfWholeBlocksIsWrittenOnce) {
  ScopedTempDir dir;
  const std::string path = dir.file("blocks.swf");
  for (size_t start : {size_t{5000}, size_t{70000}}) {
    const Bytes body = bodyForFileSize(path, start, static_cast<uint32_t>(start), 1024, 8);
    ASSERT_FALSE(body.empty());
    const Bytes file = readFile(path);
    EXPECT_EQ((file.size() - 8) % 1024, 0u);
    expectCompressedFileOf(file, 9, body);
  }
}

#ifndef _WIN32

using testutil::LimitedRun;

// The compressed run of the converter under a limit, in 1024-byte writes;
// after a failure the stream is destroyed uncommitted, as in the converter.
LimitedRun runLimited(const std::string& path, const Bytes& body, rlim_t limit) {
  return testutil::runLimitedStream(path, true, body, 1024, limit);
}

using testutil::outputBufferSize;
using testutil::unpatchedPrefix;

// A limit in the header or the body of a file larger than the stdio buffer:
// a block write of the encoder fails with the system's error number (a size
// limit is no full disk), and the file keeps the bytes that fitted,
// FileLength 0.
TEST(DeflateEncoderFileSizeLimit, LimitBeforeTheEndFailsInAWrite) {
  ScopedTempDir dir;
  const std::string path = dir.file("limited.swf");
  const Bytes body = testutil::randomBytes(4 * outputBufferSize(), 21);
  testutil::writeSwf(path, 9, true, body);
  const Bytes complete = readFile(path);
  for (size_t limit : {size_t{0}, size_t{5}, size_t{8} + 1000, complete.size() / 2}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const LimitedRun run = runLimited(path, body, limit);
    EXPECT_EQ(run.outcomes,
              (std::vector<std::string>{"write " + testutil::writeError(EFBIG)}));
    EXPECT_TRUE(run.file == unpatchedPrefix(complete, limit)) << "the file holds " << run.file.size();
  }
}

// One byte short of the whole file: everything but the last flush went
// out during the body, so commit fails, at the seek to FileLength.
TEST(DeflateEncoderFileSizeLimit, LimitAtTheLastByteFailsAtCommit) {
  ScopedTempDir dir;
  const std::string path = dir.file("limited.swf");
  const Bytes body = testutil::randomBytes(4 * outputBufferSize(), 22);
  testutil::writeSwf(path, 9, true, body);
  const Bytes complete = readFile(path);
  const LimitedRun run = runLimited(path, body, complete.size() - 1);
  EXPECT_EQ(run.outcomes, (std::vector<std::string>{"commit " + testutil::kLengthPatchFailed}));
  EXPECT_TRUE(run.file == unpatchedPrefix(complete, complete.size() - 1));

  const LimitedRun exact = runLimited(path, body, complete.size());
  EXPECT_EQ(exact.outcomes, (std::vector<std::string>{"commit " + kReturned}));
  EXPECT_TRUE(exact.file == complete);
}

#endif  // _WIN32

}  // namespace

namespace {

// A body spliced on to an original stream: deflated bytes, the join (here
// the shared byte alone, its next block beginning on a byte boundary), the
// original's bytes unchanged (the rest of one final stored block) and the
// joined body's Adler-32. The file inflates to the whole body, and
// FileLength counts the copied part. A rest found damaged leaves the file
// unfinished.
TEST(DeflateEncoder, SplicedBodyTakesTheOriginalsRestAndItsOwnTrailer) {
  ScopedTempDir dir;
  const std::string path = dir.file("spliced.swf");
  const Bytes head = testutil::textBytes(3000);
  const Bytes tail = testutil::randomBytes(200, 4);
  Bytes body = head;
  body.insert(body.end(), tail.begin(), tail.end());
  SplicePoint point;
  point.decoded = head.size();
  point.bit = 8 * 1234;
  point.adler = adler32Of(head);
  point.shared = 0x01;  // BFINAL 1, stored
  // LEN and NLEN; the bytes.
  Bytes rest = {200, 0, static_cast<unsigned char>(~200), 0xFF};
  rest.insert(rest.end(), tail.begin(), tail.end());
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "whole");
    {
      const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, Compression::Zlib);
      CSwfFileOutStream& stream = *held;
      testutil::succeed(stream.write(head.data(), static_cast<uint32_t>(head.size())));
      testutil::GivenRest original(point, rest, tail.size(), adler32Of(body), damaged);
      EXPECT_EQ(stream.writeRest(original).ok(), !damaged);
      EXPECT_EQ(stream.bodyLength(), body.size());
      if (!damaged) testutil::succeed(stream.commit());
    }
    if (damaged) {
      EXPECT_EQ(testutil::littleEndian32(readFile(path), 4), 0u);
    } else {
      expectCompressedFileOf(readFile(path), 9, body);
    }
  }
}

}  // namespace
