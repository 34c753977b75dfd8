#include "swf/splice_point.h"

#include <cstring>

uint64_t spliceTarget(const unsigned char* original, uint32_t count, const unsigned char* edited,
                      uint32_t editedCount) {
  // The bytes after the chunk follow both in the same order, so equal ends
  // mean equal bodies from there on, shifted by what the edit inserted.
  uint32_t same = 0;
  while (same < count && same < editedCount &&
         original[count - 1 - same] == edited[editedCount - 1 - same]) {
    ++same;
  }
  const uint32_t end = count - same;
  if (end == 0 && editedCount == count) return count;
  return end + kDeflateWindow;
}

int levelOfZlibHeader(unsigned char flags) {
  static const int kLevels[4] = {1, 5, 6, 9};
  return kLevels[flags >> 6];
}

void CCopyUpToTrailer::take(const unsigned char* bytes, uint32_t length) {
  const uint32_t skipped = length < skip ? length : static_cast<uint32_t>(skip);
  bytes += skipped;
  length -= skipped;
  skip -= skipped;
  if (heldCount + length <= kTrailer) {
    std::memcpy(held + heldCount, bytes, length);
    heldCount += length;
    return;
  }
  // What is older than the last four goes on: the held ones first.
  const uint32_t older = heldCount + length - kTrailer;
  const uint32_t fromHeld = older < heldCount ? older : heldCount;
  if (fromHeld != 0) sink.copy(held, fromHeld);
  std::memmove(held, held + fromHeld, heldCount - fromHeld);
  heldCount -= fromHeld;
  const uint32_t direct = older - fromHeld;
  if (direct != 0) sink.copy(bytes, direct);
  std::memcpy(held + heldCount, bytes + direct, length - direct);
  heldCount = kTrailer;
}
