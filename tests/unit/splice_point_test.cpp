// Where the splice may join the original stream after the first chunk's
// edit, and what of the original's bytes it copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "swf/splice_point.h"

namespace {

struct Collected : CSpliceSink {
  std::string bytes;
  void copy(const unsigned char* data, uint32_t length) override {
    bytes.append(reinterpret_cast<const char*>(data), length);
  }
  void count(uint32_t) override {}
};

TEST(SplicePoint, CopiesAllButTheTrailerHoweverTheReadsFall) {
  const std::string stream = "Sabcdefghij1234";  // shared byte, data, Adler-32
  // Every split into pieces of 0 to 5 bytes, chosen by the digits of `way`.
  for (unsigned way = 0; way < 6 * 6 * 6 * 6 * 6; ++way) {
    for (uint64_t skip : {0, 1}) {
      Collected sink;
      CCopyUpToTrailer copy(sink, skip);
      size_t at = 0;
      for (unsigned digits = way; at < stream.size(); digits /= 6) {
        const size_t piece = std::min<size_t>(digits % 6, stream.size() - at);
        copy.take(reinterpret_cast<const unsigned char*>(stream.data()) + at, static_cast<uint32_t>(piece));
        at += piece;
        if (digits == 0) digits = 5 * 6;  // then pieces of 5
      }
      ASSERT_EQ(sink.bytes, stream.substr(skip, stream.size() - 4 - skip)) << way << " " << skip;
    }
  }
}

TEST(SplicePoint, TargetLiesAWindowBehindTheLastEditedByte) {
  std::vector<unsigned char> original(1024);
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<unsigned char>(i * 7);
  struct Case {
    const char* what;
    std::vector<unsigned char> edited;
    uint64_t target;
  };
  std::vector<unsigned char> flag = original;
  flag[15] ^= 0x08;
  std::vector<unsigned char> moved = original;
  std::rotate(moved.begin() + 13, moved.begin() + 18, moved.begin() + 24);  // a tag of 6 moved first
  std::vector<unsigned char> inserted(original.begin(), original.begin() + 13);
  const unsigned char tag[6] = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};
  inserted.insert(inserted.end(), tag, tag + 6);
  inserted.insert(inserted.end(), original.begin() + 13, original.end());
  const Case cases[] = {
      {"unchanged: the next boundary will do", original, 1024},
      {"the flags byte", flag, 16 + kDeflateWindow},
      {"a tag moved first", moved, 24 + kDeflateWindow},
      {"6 bytes inserted", inserted, 13 + kDeflateWindow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spliceTarget(original.data(), 1024, c.edited.data(), static_cast<uint32_t>(c.edited.size())),
              c.target)
        << c.what;
  }
}

}  // namespace
