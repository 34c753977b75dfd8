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
  /// `bytes` follow the shared byte up to the trailer and decode to
  /// `decoded` bytes; the whole original body's Adler-32 is `whole`. A rest
  /// that `fails` hands everything over and then reports damage.
  GivenRest(std::vector<unsigned char> bytes, uint64_t decoded, uint32_t whole, bool fails = false)
      : bytes(bytes), decoded(decoded), whole(whole), fails(fails) {}

  bool copyTo(CSpliceSink& sink) override {
    // The counts come before the bytes they stand for, in pieces an
    // inflater's output buffer could hold.
    for (uint64_t left = decoded; left != 0;) {
      const uint32_t piece = left < (1u << 30) ? static_cast<uint32_t>(left) : (1u << 30);
      sink.count(piece);
      left -= piece;
    }
    if (!bytes.empty()) sink.copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return !fails;
  }
  uint32_t wholeAdler() const override { return whole; }
  uint64_t decodedAfterPoint() const override { return decoded; }

 private:
  std::vector<unsigned char> bytes;
  uint64_t decoded;
  uint32_t whole;
  bool fails;
};

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_GIVEN_REST_H
