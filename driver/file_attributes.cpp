#include "driver/file_attributes.h"

namespace {

uint32_t readLittleEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

void editFileAttributes(unsigned char* body, uint32_t count, bool revert) {
  if (count == 0) return;
  // FrameSize is a RECT: 5 bits of Nbits, then four fields of Nbits bits,
  // padded to whole bytes. FrameRate and FrameCount take 2 bytes each.
  const uint32_t nbits = body[0] >> 3;
  const uint64_t rectBytes = (5 + 4 * nbits + 7) / 8;
  // 64 bits, so that a crafted 32-bit tag length cannot wrap the position.
  uint64_t position = rectBytes + 4;

  while (position + 2 <= count) {
    const uint32_t codeAndLength = body[position] | body[position + 1] << 8;
    const uint32_t code = codeAndLength >> 6;
    uint64_t length = codeAndLength & 0x3F;
    uint64_t headerSize = 2;
    if (length == 0x3F) {
      // Long header: the real length follows as 32 bits.
      if (position + 6 > count) return;
      length = readLittleEndian32(body + position + 2);
      headerSize = 6;
    }
    if (code == kFileAttributesTagCode) {
      const uint64_t flags = position + headerSize;
      // A FileAttributes tag of length 0 has no flags byte: the byte after
      // its header belongs to the next tag and is left alone.
      if (length != 0 && flags < count) {
        if (revert) {
          body[flags] &= static_cast<unsigned char>(~kActionScript3Flag);
        } else {
          body[flags] |= kActionScript3Flag;
        }
      }
      return;
    }
    position += headerSize + length;
  }
}
