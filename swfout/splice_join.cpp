#include "swfout/splice_join.h"

#include <zlib.h>

namespace {

// Deflate bits go into bytes from the least significant bit on.
class BitWriter {
 public:
  explicit BitWriter(SpliceJoin& join) : join(join) {}
  void put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
      if (used % 8 == 0) join.bytes[join.count++] = 0;
      join.bytes[join.count - 1] |= static_cast<unsigned char>(((value >> i) & 1u) << (used % 8));
      ++used;
    }
  }
  uint32_t position() const { return used; }

 private:
  SpliceJoin& join;
  uint32_t used = 0;
};

// A block that is not the last and holds nothing but its end code, 95 bits
// long, from its first bit on: a dynamic block whose codes are complete
// sets of one bit each (literal 0 and the end code; distances 0 and 1),
// as zlib's inflate wants them. Its odd length is what moves the bit
// position by an odd amount; the fixed empty block moves it by 10.
const unsigned char kEmptyDynamicBlock[12] = {0x04, 0xe1, 0x81, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x10, 0xf8, 0xaf, 0x46};
const uint32_t kEmptyDynamicBlockBits = 95;
// BFINAL 0, BTYPE 01 (fixed codes), then the 7 zero bits of code 256.
const uint32_t kEmptyFixedBlock = 0x2;
const uint32_t kEmptyFixedBlockBits = 10;

const uint32_t kAdlerBase = 65521;

}  // namespace

SpliceJoin spliceJoin(uint32_t r, unsigned char shared) {
  SpliceJoin join;
  BitWriter out(join);
  if (r & 1) {
    for (uint32_t i = 0; i < kEmptyDynamicBlockBits; ++i) {
      out.put(kEmptyDynamicBlock[i / 8] >> (i % 8), 1);
    }
  }
  // 95 ≡ 7 and 10 ≡ 2 (mod 8): so many fixed blocks leave the position at r.
  const uint32_t fixedBlocks = ((r + 8 - 7 * (r & 1)) % 8) / 2;
  for (uint32_t i = 0; i < fixedBlocks; ++i) out.put(kEmptyFixedBlock, kEmptyFixedBlockBits);
  // The shared byte: its low r bits are ours (the position is ≡ r now, so
  // they are the pending bits of the last byte), its high bits the original's.
  if (out.position() % 8 == 0) join.bytes[join.count++] = 0;
  join.bytes[join.count - 1] |= static_cast<unsigned char>(shared & (0xFFu << r));
  return join;
}

uint32_t splicedAdler32(uint32_t newPrefix, uint32_t originalWhole, uint32_t originalPrefix,
                        uint64_t suffixLength) {
  // Adler-32 of a concatenation (zlib's adler32_combine): a = a1 + a2 - 1,
  // b = b1 + b2 + n * (a1 - 1), all modulo 65521, n the second part's
  // length. Solved here for the original's second part.
  const uint32_t n = static_cast<uint32_t>(suffixLength % kAdlerBase);
  const uint32_t a1 = originalPrefix & 0xFFFF;
  const uint32_t b1 = originalPrefix >> 16;
  const uint32_t a = originalWhole & 0xFFFF;
  const uint32_t b = originalWhole >> 16;
  const uint32_t a2 = (a + kAdlerBase - a1 + 1) % kAdlerBase;
  const uint64_t carried = static_cast<uint64_t>(n) * ((a1 + kAdlerBase - 1) % kAdlerBase) % kAdlerBase;
  const uint32_t b2 = static_cast<uint32_t>((b + 2 * uint64_t{kAdlerBase} - b1 - carried) % kAdlerBase);
  const uint32_t suffix = b2 << 16 | a2;
  // zlib takes the length modulo 65521 as well, and a z_off_t may be 32 bits.
  return static_cast<uint32_t>(adler32_combine(newPrefix, suffix, static_cast<z_off_t>(n)));
}
