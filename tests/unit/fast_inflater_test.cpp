// The second inflater, block by block, however its input and its output are
// cut: what it decodes, where it says the stream ends, and what it stops on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "swf/fast_inflater.h"
#include "test_bytes.h"

namespace {

using testutil::Bytes;

/// A zlib stream of `data` with deflate's `strategy`, flushed every
/// `flushEvery` bytes (sync and full flushes by turns: empty stored blocks).
Bytes deflated(const Bytes& data, int level, int strategy, size_t flushEvery) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(compressBound(static_cast<uLong>(data.size())) + data.size() / 8 + 1024);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  size_t at = 0;
  int turn = 0;
  while (at < data.size()) {
    const size_t piece = std::min(flushEvery, data.size() - at);
    stream.next_in = const_cast<unsigned char*>(data.data() + at);
    stream.avail_in = static_cast<uInt>(piece);
    at += piece;
    EXPECT_EQ(deflate(&stream, at == data.size() ? Z_FINISH : (turn++ % 2 ? Z_FULL_FLUSH : Z_SYNC_FLUSH)),
              at == data.size() ? Z_STREAM_END : Z_OK);
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

struct Result {
  CFastInflater::Status status = CFastInflater::Status::More;
  Bytes decoded;
};

/// Runs the inflater from the stream's first block (after its 2-byte zlib
/// header) to its end, in pieces of `inPiece` input and `outPiece` output.
Result inflateAll(CFastInflater& fast, const Bytes& stream, uint32_t inPiece, uint32_t outPiece) {
  fast.begin(nullptr, 0, 0, 0, 1);
  Result result;
  Bytes out(outPiece);
  size_t at = 2;
  size_t pending = 0;  // bytes given but not taken
  for (int calls = 0; calls < 10000000; ++calls) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(inPiece, stream.size() - at) + pending);
    const CFastInflater::Step step = fast.step(stream.data() + at - pending, length, out.data(), outPiece);
    result.status = step.status;
    result.decoded.insert(result.decoded.end(), out.begin(), out.begin() + step.produced);
    at += length - pending;
    pending = length - step.used;
    if (result.status != CFastInflater::Status::More) break;
    if (length == 0) break;
  }
  return result;
}

TEST(FastInflater, DecodesEveryKindOfBlockHoweverTheStreamIsCut) {
  std::unique_ptr<CFastInflater> fast = CFastInflater::make();
  if (!fast) GTEST_SKIP() << "no second inflater in this build";
  Bytes data = testutil::textBytes(150000);
  const Bytes noise = testutil::randomBytes(40000, 3);
  data.insert(data.begin() + 60000, noise.begin(), noise.end());
  struct Stream {
    const char* what;
    Bytes bytes;
  };
  const Stream streams[] = {
      {"level 6", deflated(data, 6, Z_DEFAULT_STRATEGY, data.size())},
      {"level 1, flushed often", deflated(data, 1, Z_DEFAULT_STRATEGY, 3000)},
      {"fixed blocks, flushed often", deflated(data, 9, Z_FIXED, 777)},
      {"stored", deflated(data, 0, Z_DEFAULT_STRATEGY, 5000)},
      {"Huffman only", deflated(data, 6, Z_HUFFMAN_ONLY, 20000)},
  };
  for (const Stream& stream : streams) {
    for (uint32_t inPiece : {1u, 3u, 64u, 1000u, 65536u}) {
      for (uint32_t outPiece : {1u, 700u, 65536u}) {
        if (inPiece * 10 < stream.bytes.size() / 1000 && outPiece == 1) continue;  // too slow to be of use
        // Bytes after the stream are not its own (though it may take a few
        // before it knows where it ends).
        Bytes withJunk = stream.bytes;
        withJunk.insert(withJunk.end(), {0x12, 0x34, 0x56, 0x78, 0x9a});
        const Result result = inflateAll(*fast, withJunk, inPiece, outPiece);
        SCOPED_TRACE(std::string(stream.what) + " in " + std::to_string(inPiece) + " out " + std::to_string(outPiece));
        ASSERT_EQ(result.status, CFastInflater::Status::End);
        ASSERT_TRUE(result.decoded == data);
        EXPECT_EQ(fast->deflateLength(), stream.bytes.size() - 2 - 4);
        EXPECT_EQ(fast->adler(), adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
      }
    }
  }
}

TEST(FastInflater, StopsAtTheBlockZlibRejectsBeforeDecodingIt) {
  std::unique_ptr<CFastInflater> fast = CFastInflater::make();
  if (!fast) GTEST_SKIP() << "no second inflater in this build";
  const Bytes data = testutil::textBytes(100000);
  Bytes stream = deflated(data, 6, Z_DEFAULT_STRATEGY, 50000);
  // The second block, after the flush's empty stored block and its 4
  // bytes 00 00 FF FF, begins on a byte: its code-length code is made
  // incomplete (HCLEN's lengths all 0 but one), which ISA-L alone would
  // not see at once, and zlib refuses.
  size_t at = 2;
  while (!(stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 0xFF && stream[at + 3] == 0xFF)) ++at;
  at += 4;
  ASSERT_EQ((stream[at] >> 1) & 3, 2) << "a dynamic block";
  // Bits 17 on: the code-length code lengths, 3 bits each. All 0 but the
  // first: one code of length 1, incomplete.
  Bytes broken = stream;
  for (int bit = 17; bit < 17 + 3 * 19; ++bit) broken[at + bit / 8] &= static_cast<unsigned char>(~(1 << (bit % 8)));
  broken[at + 2] |= 1 << 1;  // bit 17: the length 1
  for (uint32_t inPiece : {1u, 5u, 65536u}) {
    const Result result = inflateAll(*fast, broken, inPiece, 65536);
    EXPECT_EQ(result.status, CFastInflater::Status::Anomaly) << inPiece;
    EXPECT_EQ(result.decoded.size(), 50000u) << inPiece;
  }
}

}  // namespace
