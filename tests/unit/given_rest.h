// The rest of an original stream given as bytes, as an inflater hands it
// to the output after a splice point.
#ifndef QUILLORN_TESTS_UNIT_GIVEN_REST_H
#define QUILLORN_TESTS_UNIT_GIVEN_REST_H

#include <cstdint>
#include <vector>

#include "swf/original_rest.h"

namespace testutil {

class GivenRest : public COriginalRest {
 public:
  /// `bytes` follow the shared byte of `point` up to the trailer and
  /// decode to `decoded` bytes; the whole original body's Adler-32 is
  /// `whole`. A rest that `fails` hands everything over and then reports
  /// damage, as zlib would (InflateFailed).
  GivenRest(const SplicePoint& point, std::vector<unsigned char> bytes, uint64_t decoded, uint32_t whole,
            bool fails = false)
      : at(point), bytes(bytes), left(decoded), decoded(decoded), whole(whole), fails(fails) {}

  const SplicePoint& point() const override { return at; }
  Result<RestBlock> nextBlock() override {
    RestBlock block;
    // The counts come before the bytes they stand for, in pieces an
    // inflater's output buffer could hold.
    if (left != 0) {
      block.decoded = left < (1u << 30) ? left : (1u << 30);
      left -= block.decoded;
      return block;
    }
    if (!bytesGone) {
      bytesGone = true;
      block.bytes = bytes.data();
      block.length = static_cast<uint32_t>(bytes.size());
      return block;
    }
    if (fails) return Report{MessageId::InflateFailed, "invalid distance too far back"};
    block.adler = whole;
    block.ended = true;
    return block;
  }
  uint32_t wholeAdler() const override { return whole; }
  uint64_t decodedAfterPoint() const override { return decoded; }

 private:
  SplicePoint at;
  std::vector<unsigned char> bytes;
  uint64_t left;
  uint64_t decoded;
  uint32_t whole;
  bool fails;
  bool bytesGone = false;
};

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_GIVEN_REST_H
