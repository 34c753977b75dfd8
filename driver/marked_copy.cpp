#include "driver/marked_copy.h"

#include <cstring>
#include <vector>

#include "platform/copy.h"

namespace {

using platform::CopyOutcome;
using platform::FileHandle;

// The unit that one write changes whole: a page of the page cache, within
// a sector group of every disk in use.
const uint64_t kBlock = 4096;
const size_t kPiece = 1 << 16;

// The first and last offsets in [from, size) where `a` and `b` differ.
// @returns false if either cannot be read; `any` says whether they differ.
bool findDifferences(FileHandle a, FileHandle b, uint64_t from, uint64_t size, uint64_t& first, uint64_t& last,
                     bool& any) {
  any = false;
  std::vector<char> left(kPiece);
  std::vector<char> right(kPiece);
  for (uint64_t at = from; at < size;) {
    const size_t piece = size - at < kPiece ? static_cast<size_t>(size - at) : kPiece;
    if (!platform::readAllAt(a, left.data(), piece, at) || !platform::readAllAt(b, right.data(), piece, at)) {
      return false;
    }
    for (size_t i = 0; i < piece; ++i) {
      if (left[i] == right[i]) continue;
      if (!any) first = at + i;
      any = true;
      last = at + i;
    }
    at += piece;
  }
  return true;
}

// Whether the file read through `current` now holds the bytes [from, size)
// of `source` and is `size` bytes long. @returns Failed if it cannot be told.
CopyOutcome holdsExactly(FileHandle current, FileHandle source, uint64_t from, uint64_t size) {
  platform::FileState now;
  if (!platform::stateOf(current, now)) return CopyOutcome::Failed;
  if (now.size != size) return CopyOutcome::Changed;
  uint64_t first = 0;
  uint64_t last = 0;
  bool any = false;
  if (!findDifferences(current, source, from, size, first, last, any)) return CopyOutcome::Failed;
  return any ? CopyOutcome::Changed : CopyOutcome::Copied;
}

}  // namespace

CopyOutcome copyMarked(FileHandle target, FileHandle current, FileHandle source, uint64_t size,
                       const platform::LastCheck& stillPinned) {
  // Signature and Version (4 bytes), then FileLength (4 bytes).
  char header[8];
  platform::FileState before;
  if (size < 8 || !platform::readAllAt(source, header, 8, 0) || !platform::stateOf(current, before)) {
    return CopyOutcome::Failed;
  }

  if (before.size == size) {
    uint64_t first = 0;
    uint64_t last = 0;
    bool any = false;
    if (!findDifferences(current, source, 0, size, first, last, any)) return CopyOutcome::Failed;
    // The scan takes a while: what another program wrote meanwhile must
    // not be taken for a difference of the result, and overwritten.
    if (!stillPinned()) return CopyOutcome::Changed;
    if (!any) return CopyOutcome::Copied;
    if (first / kBlock == last / kBlock) {
      // One write within one block: the old bytes or the new, never a mix.
      std::vector<char> bytes(static_cast<size_t>(last - first + 1));
      if (!platform::readAllAt(source, bytes.data(), bytes.size(), first) ||
          !platform::writeAllAt(target, bytes.data(), bytes.size(), first) || !platform::flushToDisk(target)) {
        return CopyOutcome::Failed;
      }
      return holdsExactly(current, source, 0, size);
    }
  }

  if (before.size != size && !stillPinned()) return CopyOutcome::Changed;
  char realLength[4];
  std::memcpy(realLength, header + 4, 4);
  std::memset(header + 4, 0, 4);
  if (!platform::writeAllAt(target, header, 8, 0) || !platform::flushToDisk(target)) return CopyOutcome::Failed;
  // Cut first, so that from here on whatever another program appends is
  // past the result's end, where the check below sees it. A file that grew
  // since the last check is another program's doing.
  if (before.size > size) {
    platform::FileState now;
    if (!platform::stateOf(current, now)) return CopyOutcome::Failed;
    if (now.size != before.size) return CopyOutcome::Changed;
    if (!platform::truncateFile(target, size)) return CopyOutcome::Failed;
  }
  if (!platform::copyRange(source, 8, target, 8, size - 8) || !platform::flushToDisk(target)) {
    return CopyOutcome::Failed;
  }
  char marked[8];
  if (!platform::readAllAt(current, marked, 8, 0)) return CopyOutcome::Failed;
  if (std::memcmp(marked, header, 8) != 0) return CopyOutcome::Changed;
  const CopyOutcome held = holdsExactly(current, source, 8, size);
  if (held != CopyOutcome::Copied) return held;
  if (!platform::writeAllAt(target, realLength, 4, 4) || !platform::flushToDisk(target)) {
    return CopyOutcome::Failed;
  }
  return CopyOutcome::Copied;
}
