#ifndef QUILLORN_SWF_BLOCK_HEADER_H
#define QUILLORN_SWF_BLOCK_HEADER_H

#include <cstdint>

/// The bits a deflate block header is read from: first `count` (at most
/// 64) bits held in `held`, least significant first, then the bytes of
/// `first`, then those of `second`.
struct HeaderBits {
  uint64_t held;
  int count;
  const unsigned char* first;
  uint32_t firstLength;
  const unsigned char* second;
  uint32_t secondLength;
};

enum class HeaderVerdict {
  Sound,     // zlib reads this header without complaint
  Unsound,   // zlib fails on it (or it is one this check does not vouch for)
  Short      // the bits end inside the header: more are needed to tell
};

/// Reads the header of the deflate block that begins at the first bit of
/// `bits` with zlib's rules: the block type, a stored block's LEN against
/// its NLEN, and for a dynamic block the counts, the code-length code
/// (complete), the repeats, an end-of-block code, and the literal/length
/// and distance codes (complete, but for one code of length 1; a distance
/// code may also be empty). It reads no bit past the header, so Short is
/// said only where the header itself goes on past the bits. At Sound,
/// `final` is the block's BFINAL bit.
struct BlockHeader {
  HeaderVerdict verdict = HeaderVerdict::Short;
  bool final = false;
};
BlockHeader readBlockHeader(const HeaderBits& bits);

#endif  // QUILLORN_SWF_BLOCK_HEADER_H
