// The watch for AS3 code that a revert keeps over the streamed body: the
// same answer however the body is cut into pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "swf/tag_scan.h"
#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;
using swfbytes::concat;
using swfbytes::kFrame;
using swfbytes::kEnd;
using swfbytes::kShowFrame;
using swfbytes::longHeader;
using swfbytes::shortHeader;

const Bytes kAbc = concat({shortHeader(72, 3), {1, 2, 3}});
const Bytes kAbc2Long = concat({longHeader(82, 2), {1, 2}});

Bytes sprite(const Bytes& tags) {
  return concat({longHeader(39, static_cast<uint32_t>(tags.size() + 4)), {1, 0, 1, 0}, tags});
}

// Fed `step` bytes at a time.
bool watched(const Bytes& body, size_t step, bool& done) {
  CAbcWatch watch;
  for (size_t at = 0; at < body.size(); at += step) {
    watch.take(body.data() + at, std::min(step, body.size() - at));
  }
  done = watch.done();
  return watch.found();
}

struct Case {
  std::string what;
  Bytes body;
  bool abc;
  bool done;  // the answer is final before the body ends
};

TEST(AbcWatch, EveryCutOfTheBodyGivesTheSameAnswer) {
  const Bytes filler = concat({longHeader(2, 300), Bytes(300, 0x3F)});
  const std::vector<Case> cases = {
      {"top level", concat({kFrame, filler, kAbc, kShowFrame, kEnd}), true, true},
      {"long header in a sprite", concat({kFrame, sprite(concat({kShowFrame, kAbc2Long, kEnd})), kEnd}), true,
       true},
      {"sprite within a sprite", concat({kFrame, sprite(concat({sprite(concat({kAbc, kEnd})), kEnd})), kEnd}),
       true, true},
      {"none, to the End", concat({kFrame, filler, sprite(concat({kShowFrame, kEnd})), kShowFrame, kEnd}), false,
       true},
      {"after the End", concat({kFrame, kShowFrame, kEnd, kAbc}), false, true},
      {"after a sprite's End, within its length", concat({kFrame, sprite(concat({kEnd, kAbc})), kEnd}), false,
       true},
      {"a sprite cut short by its length", concat({kFrame, sprite(concat({kShowFrame})), kAbc, kEnd}), true,
       true},
      {"a body without End", concat({kFrame, kShowFrame}), false, false},
      // A header that a long length would carry past its sprite ends the
      // sprite: the tag after the sprite is seen.
      {"a header cut by the sprite's end",
       concat({kFrame, longHeader(39, 7), {1, 0, 1, 0}, shortHeader(9, 0x3F), {0}, kAbc, kEnd}), true, true},
  };
  for (const Case& c : cases) {
    for (size_t step : {1, 2, 3, 5, 7, 64, 100000}) {
      bool done = false;
      EXPECT_EQ(watched(c.body, step, done), c.abc) << c.what << ", " << step << " at a time";
      EXPECT_EQ(done, c.done) << c.what << ", " << step << " at a time";
    }
  }
}

}  // namespace
