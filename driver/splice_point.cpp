#include "driver/splice_point.h"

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
