// The one walk over the tags of the edit window, and the three uses of it
// (the flags edit, the first-tag inspection, /A) where it stops at End.
#include "swf/tag_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "swf/file_attributes.h"
#include "swf_bytes.h"

namespace {

using swfbytes::Bytes;
using swfbytes::concat;
using swfbytes::kFrame;
using swfbytes::kEnd;
using swfbytes::kShowFrame;
using swfbytes::longHeader;
using swfbytes::shortHeader;

const Bytes kFileAttributes = concat({shortHeader(69, 4), {0x00, 0, 0, 0}});

struct Seen {
  uint32_t code;
  uint64_t position;
  uint64_t headerSize;
  uint64_t length;
  bool operator==(const Seen& other) const {
    return code == other.code && position == other.position && headerSize == other.headerSize &&
           length == other.length;
  }
};

std::vector<Seen> walk(const Bytes& body, size_t count) {
  std::vector<Seen> seen;
  CTagWalk tags(body.data(), static_cast<uint32_t>(count));
  while (const std::optional<Tag> tag = tags.next()) seen.push_back({tag->code, tag->position, tag->headerSize, tag->length});
  return seen;
}

TEST(TagWalk, StopsAtEndAtACutHeaderAndAtTheWindowsEnd) {
  const Bytes movie = concat({kFrame, shortHeader(9, 3), {1, 2, 3}, longHeader(12, 2), {7, 7}, kShowFrame, kEnd,
                              kFileAttributes});
  const Seen background = {9, 13, 2, 3};
  const Seen binary = {12, 18, 6, 2};
  const Seen showFrame = {1, 26, 2, 0};
  struct Case {
    const char* what;
    Bytes body;
    size_t count;
    std::vector<Seen> expected;
  };
  const Case cases[] = {
      {"a movie: End ends it, the tag after it is none", movie, movie.size(), {background, binary, showFrame}},
      {"the window ends inside a short header", movie, 27, {background, binary}},
      {"the window ends inside a long header's length", movie, 23, {background}},
      {"a tag's data may reach past the window", movie, 25, {background, binary}},
      {"End first", concat({kFrame, kEnd, kFileAttributes}), SIZE_MAX, {}},
      {"a length near 2^32 jumps past the window",
       concat({kFrame, longHeader(2, 0xFFFFFFFFu), kFileAttributes}), SIZE_MAX, {{2, 13, 6, 0xFFFFFFFFu}}},
      {"no room for a tag", kFrame, SIZE_MAX, {}},
      {"an empty window", {}, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walk(c.body, c.count == SIZE_MAX ? c.body.size() : c.count), c.expected) << c.what;
  }
}

// A FileAttributes tag after End is trailing data, not a tag of the movie:
// the flags edit leaves it, the inspection does not see it, /A inserts a
// tag of its own instead of moving it.
TEST(TagWalk, AFileAttributesAfterEndIsNoneOfTheMovies) {
  const Bytes kInserted(kInsertedFileAttributes, kInsertedFileAttributes + kInsertedTagSize);
  struct Case {
    const char* what;
    Bytes body;
    Bytes insertedAt13;  // what /A writes
  };
  const Case cases[] = {
      {"End first", concat({kFrame, kEnd, kFileAttributes}), concat({kFrame, kInserted, kEnd, kFileAttributes})},
      {"End after a ShowFrame", concat({kFrame, kShowFrame, kEnd, kFileAttributes}),
       concat({kFrame, kInserted, kShowFrame, kEnd, kFileAttributes})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t n = static_cast<uint32_t>(c.body.size());
    for (bool revert : {false, true}) {
      Bytes edited = c.body;
      editFileAttributes(edited.data(), n, revert);
      EXPECT_EQ(edited, c.body);
    }
    EXPECT_EQ(inspectFirstTag(c.body.data(), n), FirstTag::Other);

    Bytes chunk = c.body;
    putFileAttributesFirst(chunk, true);
    EXPECT_EQ(chunk, c.insertedAt13);
  }
}

}  // namespace
