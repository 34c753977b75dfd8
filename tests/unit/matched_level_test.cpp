// A compressed stream told the level its input was made at: whatever is
// decided later, the file sees what it would have without it, unless the
// body is spliced while it can still begin at that level, which then is the
// level's own deflate output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "swfout/swf_file_out_stream.h"
#include "tests/unit/file_io.h"
#include "tests/unit/given_rest.h"
#include "tests/unit/stream_test_util.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/test_bytes.h"

namespace {

using testutil::Bytes;
using testutil::readFile;
using testutil::ScopedTempDir;

// What the driver does: the body in 1024-byte pieces.
void writeBody(CSwfFileOutStream& stream, const Bytes& body) {
  for (size_t at = 0; at < body.size(); at += 1024) {
    testutil::succeed(stream.write(body.data() + at, static_cast<uint32_t>(std::min<size_t>(1024, body.size() - at))));
  }
}

enum class End { Commit, Uncommitted };

Bytes fileOf(const std::string& path, const Bytes& body, int level, End end) {
  {
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, Compression::Zlib, level != 0 ? level : -1);
    CSwfFileOutStream& stream = *held;
    writeBody(stream, body);
    if (end == End::Commit) testutil::succeed(stream.commit());
  }
  return readFile(path);
}

struct Body {
  const char* name;
  Bytes bytes;
};

// Random letters: deflate puts out a block every few kilobytes of them.
Bytes letters(size_t count, uint32_t seed) {
  Bytes data = testutil::randomBytes(count, seed);
  for (unsigned char& c : data) c = static_cast<unsigned char>('a' + (c & 15));
  return data;
}

std::vector<Body> bodies() {
  return {
      {"short text", testutil::textBytes(20000)},
      {"blocks within the file's buffer", letters(100000, 3)},
      {"noise past the file's buffer", testutil::randomBytes(300000, 1)},
      {"3 MiB of text", testutil::textBytes(3 << 20)},
  };
}

TEST(MatchedLevel, OutputNeverMadeToBeginAtTheLevelIsTheDefaultOneByteForByte) {
  ScopedTempDir dir;
  for (const Body& body : bodies()) {
    for (int level : {1, 5, 9}) {
      for (End end : {End::Commit, End::Uncommitted}) {
        SCOPED_TRACE(std::string(body.name) + ", level " + std::to_string(level) +
                     (end == End::Commit ? ", committed" : ", uncommitted"));
        EXPECT_TRUE(fileOf(dir.file("matched.swf"), body.bytes, level, end) ==
                    fileOf(dir.file("default.swf"), body.bytes, 0, end));
      }
    }
  }
}

// The stream zlib makes at `level` of `body` in the same pieces, ended by a
// sync flush, the final empty block of emptyRest() and the Adler-32 of the
// body, as a splice on to that rest ends it.
Bytes syncFlushedAt(int level, const Bytes& body) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit(&stream, level), Z_OK);
  Bytes out(body.size() + 1024);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  for (size_t at = 0; at < body.size(); at += 1024) {
    stream.next_in = const_cast<unsigned char*>(body.data() + at);
    stream.avail_in = static_cast<uInt>(std::min<size_t>(1024, body.size() - at));
    EXPECT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
  }
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  out.push_back(0x03);
  out.push_back(0x00);
  const uint32_t adler = static_cast<uint32_t>(stream.adler);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(adler >> shift));
  deflateEnd(&stream);
  return out;
}

// An original that ends right after the splice point with a final empty
// block of fixed codes (BFINAL 1, BTYPE 01, code 256: 0x03 0x00), its
// first byte the shared one.
SplicePoint emptyRestPoint(const Bytes& body) {
  SplicePoint point;
  point.decoded = body.size();
  point.bit = 8 * 100;
  point.adler = 1;  // the rest adds nothing to the body's check: see emptyRest
  point.shared = 0x03;
  return point;
}

testutil::GivenRest emptyRest(const Bytes& body) { return testutil::GivenRest(emptyRestPoint(body), {0x00}, 0, 1); }

TEST(MatchedLevel, BodySplicedInTimeIsThatLevelsStream) {
  ScopedTempDir dir;
  const Bytes body = testutil::textBytes(40000);
  for (int level : {1, 5, 9}) {
    SCOPED_TRACE(level);
    const std::string path = dir.file("out.swf");
    {
      const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, Compression::Zlib, level);
      CSwfFileOutStream& stream = *held;
      writeBody(stream, body);
      testutil::GivenRest rest = emptyRest(body);
      EXPECT_TRUE(stream.writeRest(rest));
      testutil::succeed(stream.commit());
    }
    const Bytes file = readFile(path);
    EXPECT_EQ(testutil::littleEndian32(file, 4), body.size() + 8);
    EXPECT_TRUE(testutil::slice(file, 8) == syncFlushedAt(level, body));
  }
}

TEST(MatchedLevel, TooLateOnceTheDefaultOutputHasGoneOut) {
  ScopedTempDir dir;
  const Bytes body = testutil::randomBytes(300000, 2);
  const std::string path = dir.file("out.swf");
  {
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, Compression::Zlib, 1);
    CSwfFileOutStream& stream = *held;
    writeBody(stream, body);
    testutil::GivenRest rest = emptyRest(body);
    EXPECT_TRUE(stream.writeRest(rest));
    testutil::succeed(stream.commit());
  }
  EXPECT_TRUE(testutil::slice(readFile(path), 8) == syncFlushedAt(Z_DEFAULT_COMPRESSION, body));
}

}  // namespace
