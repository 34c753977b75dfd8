// The join of a fresh deflate prefix to the rest of an original stream, for
// every bit position the original's next block may begin at, and the
// trailer of the joined body; checked with zlib's own inflate and Adler-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "swfout/splice_join.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Deflate bits, least significant first; Huffman codes go in from their
// most significant bit.
struct Bits {
  Bytes bytes;
  uint32_t used = 0;
  void put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) bit((value >> i) & 1);
  }
  void bit(uint32_t b) {
    if (used % 8 == 0) bytes.push_back(0);
    bytes.back() |= static_cast<unsigned char>(b << (used % 8));
    ++used;
  }
};

// A raw deflate stream of `text`, ended by Z_SYNC_FLUSH as the encoder ends
// the prefix.
Bytes syncFlushed(const std::string& text) {
  z_stream stream = {};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(text.size() + 64);
  stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return out;
}

// Inflates a raw deflate stream strictly: it must end, with nothing after it.
bool inflateRaw(const Bytes& data, std::string& text) {
  z_stream stream = {};
  if (inflateInit2(&stream, -15) != Z_OK) return false;
  std::string out(1 << 16, '\0');
  stream.next_in = const_cast<unsigned char*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<unsigned char*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  text = out;
  return whole;
}

TEST(SpliceJoin, JoinsTheOriginalAtEveryBitOfItsByte) {
  const std::string prefix = "the edited prefix, deflated again; ";
  const std::string rest = "and the original's last block";
  for (uint32_t r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    // The original: r bits of the block before the splice point (ones, so
    // that a join that keeps them breaks), then its last block with fixed
    // codes: each literal below 144 is 0x30 + its value in 8 bits.
    Bits original;
    original.put(0xFF, r);
    original.put(1, 1);  // BFINAL
    original.put(1, 2);  // BTYPE 01
    for (char c : rest) original.code(0x30 + static_cast<unsigned char>(c), 8);
    original.code(0, 7);  // end of block

    const SpliceJoin join = spliceJoin(r, original.bytes[0]);
    ASSERT_LE(join.count, sizeof join.bytes);
    Bytes joined = syncFlushed(prefix);
    joined.insert(joined.end(), join.bytes, join.bytes + join.count);
    joined.insert(joined.end(), original.bytes.begin() + 1, original.bytes.end());
    std::string text;
    ASSERT_TRUE(inflateRaw(joined, text));
    EXPECT_EQ(text, prefix + rest);
  }
}

uint32_t adlerOf(const Bytes& data, size_t from, size_t to) {
  return static_cast<uint32_t>(adler32(1, data.data() + from, static_cast<uInt>(to - from)));
}

TEST(SpliceJoin, TrailerIsTheAdler32OfTheJoinedBody) {
  // Lengths around the modulus 65521 and bytes that push both sums round.
  Bytes original(200000);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<unsigned char>(255 - i % 7);
  const Bytes prefix = {'e', 'd', 'i', 't', 'e', 'd', 0xFF, 0x00, 0x44, 0x11};
  const size_t cuts[] = {0, 1, 65520, 65521, 65522, 131042, 199999};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    Bytes body(prefix);
    body.insert(body.end(), original.begin() + cut, original.end());
    const uint32_t spliced = splicedAdler32(adlerOf(prefix, 0, prefix.size()),
                                            adlerOf(original, 0, original.size()),
                                            adlerOf(original, 0, cut), original.size() - cut);
    EXPECT_EQ(spliced, adlerOf(body, 0, body.size()));
  }
}

}  // namespace
