/*
 * Finds where original deflate blocks may follow an edited beginning, and carries the stream's
 * later bytes to a sink. Two filters drop a prefix and hold back the newest bytes, as the tail
 * must not go on unchecked. The queue is a sink that copies its input, so blocks can be taken
 * later.
 */
#include "swf/splice_point.h"

#include <algorithm>
#include <cstring>

// With 100 original bytes, 104 edited and the last 60 equal, `end` is 40 and the result 32808.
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
  // An insertion at the very front also leaves `end` at 0, so the counts must agree too.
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
  // With 4 held and 10 new bytes, all 4 go on, then the first 6 new ones; with 3 new, 3 held go on
  // and 1 stays.
  const uint32_t fromHeld = older < heldCount ? older : heldCount;
  if (fromHeld != 0) sink.copy(held, fromHeld);
  std::memmove(held, held + fromHeld, heldCount - fromHeld);
  heldCount -= fromHeld;
  const uint32_t direct = older - fromHeld;
  if (direct != 0) sink.copy(bytes, direct);
  std::memcpy(held + heldCount, bytes + direct, length - direct);
  heldCount = kTrailer;
}

void CRestQueue::count(uint32_t length) {
  if (first == pieces.size()) {
    // Only an emptied queue starts over, as waiting pieces hold offsets into `bytes`.
    pieces.clear();
    bytes.clear();
    first = 0;
  }
  Piece piece;
  piece.decoded = length;
  pieces.push_back(piece);
}

void CRestQueue::copy(const unsigned char* data, uint32_t length) {
  if (first == pieces.size()) {
    pieces.clear();
    bytes.clear();
    first = 0;
  }
  // The bytes that follow a count belong to its block; others make their own.
  if (pieces.empty() || pieces.back().length != 0 || pieces.back().decoded == 0) pieces.push_back(Piece());
  pieces.back().offset = bytes.size();
  pieces.back().length = length;
  bytes.insert(bytes.end(), data, data + length);
}

std::optional<RestBlock> CRestQueue::take() {
  if (first == pieces.size()) return std::nullopt;
  const Piece& piece = pieces[first++];
  RestBlock block;
  block.decoded = piece.decoded;
  // The address is made only now, since growing `bytes` may move earlier copies.
  block.bytes = piece.length != 0 ? bytes.data() + piece.offset : nullptr;
  block.length = piece.length;
  return block;
}

void CLaggingCopy::take(const unsigned char* bytes, uint32_t length) {
  // So long a piece refills `held` alone, so everything held goes on first.
  if (length >= kHeld) {
    pass(held, heldCount, heldFrom, UINT64_MAX);
    pass(bytes, length - kHeld, heldFrom + heldCount, UINT64_MAX);
    heldFrom += heldCount + length - kHeld;
    std::memcpy(held, bytes + length - kHeld, kHeld);
    heldCount = kHeld;
    return;
  }
  const uint32_t over = heldCount + length > kHeld ? heldCount + length - kHeld : 0;
  pass(held, over, heldFrom, UINT64_MAX);
  std::memmove(held, held + over, heldCount - over);
  heldCount -= over;
  heldFrom += over;
  std::memcpy(held + heldCount, bytes, length);
  heldCount += length;
}

// Clips by stream offset: 16 bytes from 100, with `skip` 104 and `end` 110, pass 6 from index 4.
void CLaggingCopy::pass(const unsigned char* bytes, uint32_t length, uint64_t from, uint64_t end) {
  uint64_t first = std::max(from, skip);
  const uint64_t last = std::min(from + length, end);
  if (first >= last) return;
  sink.copy(bytes + (first - from), static_cast<uint32_t>(last - first));
  count += last - first;
}

// Clearing keeps this capacity, but taken blocks use it up until the queue is empty.
void CRestQueue::reserve(size_t count, size_t length) {
  pieces.reserve(count);
  bytes.reserve(length);
}
