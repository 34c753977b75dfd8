#ifndef QUILLORN_SWFOUT_SPLICE_JOIN_H
#define QUILLORN_SWFOUT_SPLICE_JOIN_H

#include <cstdint>

/// What joins a freshly deflated prefix, ended by Z_SYNC_FLUSH on a byte
/// boundary, to the rest of an original deflate stream that goes on at bit
/// `r` (0 to 7) of one of its bytes: empty blocks that carry the bit
/// position to r modulo 8, then that shared byte, whose low r bits are the
/// empty blocks' last ones and whose high bits are the original's.
struct SpliceJoin {
  unsigned char bytes[16];
  uint32_t count = 0;
};

/// The join for the original's byte `shared`, whose low `r` bits belong to
/// the block before the splice point.
SpliceJoin spliceJoin(uint32_t r, unsigned char shared);

/// The Adler-32 of a body made of a new prefix (Adler-32 `newPrefix`) and
/// the original's bytes from the splice point on, given the Adler-32 of the
/// whole original body, of its prefix before the splice point, and the
/// length of what follows that point.
uint32_t splicedAdler32(uint32_t newPrefix, uint32_t originalWhole, uint32_t originalPrefix,
                        uint64_t suffixLength);

#endif  // QUILLORN_SWFOUT_SPLICE_JOIN_H
