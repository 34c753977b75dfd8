#include "driver/marked_copy.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/copy.h"
#include "swf/header.h"
#include "swf/little_endian.h"

namespace {

using platform::CopyOutcome;
using platform::FileHandle;

// The unit that one write changes whole: a page of the page cache, within
// a sector group of every disk in use.
const uint64_t kBlock = 4096;
const size_t kPiece = 1 << 16;
// The body is copied in pieces this large, the input checked between them.
const uint64_t kCopyPiece = uint64_t{1} << 20;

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
  const Result<platform::FileState> now = platform::stateOf(current);
  if (!now) return CopyOutcome::Failed;
  if (now->size != size) return CopyOutcome::Changed;
  uint64_t first = 0;
  uint64_t last = 0;
  bool any = false;
  if (!findDifferences(current, source, from, size, first, last, any)) return CopyOutcome::Failed;
  return any ? CopyOutcome::Changed : CopyOutcome::Copied;
}

char* asChars(unsigned char* bytes) { return reinterpret_cast<char*>(bytes); }

// The CRC-32 of piece `piece` (kCopyPiece bytes from its start, the header
// left out) of the first `size` bytes of `file`.
bool checksumOf(FileHandle file, uint64_t piece, uint64_t size, uLong& sum) {
  const uint64_t from = piece * kCopyPiece < kHeaderSize ? kHeaderSize : piece * kCopyPiece;
  const uint64_t end = (piece + 1) * kCopyPiece < size ? (piece + 1) * kCopyPiece : size;
  sum = crc32(0L, Z_NULL, 0);
  std::vector<char> buffer(kPiece);
  for (uint64_t at = from; at < end;) {
    const size_t length = end - at < kPiece ? static_cast<size_t>(end - at) : kPiece;
    if (!platform::readAllAt(file, buffer.data(), length, at)) return false;
    sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(length));
    at += length;
  }
  return true;
}

bool checksums(FileHandle file, uint64_t size, std::vector<uLong>& sums) {
  sums.clear();
  for (uint64_t piece = 0; piece * kCopyPiece < size; ++piece) {
    uLong sum = 0;
    if (!checksumOf(file, piece, size, sum)) return false;
    sums.push_back(sum);
  }
  return true;
}

}  // namespace

CopyOutcome copyMarked(FileHandle target, FileHandle current, FileHandle source, uint64_t size,
                       const platform::LastCheck& stillPinned, const platform::Reserve& room) {
  // The result's header, to be written first marked unfinished.
  unsigned char header[kHeaderSize];
  if (size < kHeaderSize || !platform::readAllAt(source, asChars(header), sizeof header, 0)) {
    return CopyOutcome::Failed;
  }
  const Result<platform::FileState> read = platform::stateOf(current);
  if (!read) return CopyOutcome::Failed;
  const platform::FileState before = *read;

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

  unsigned char realLength[4];
  std::memcpy(realLength, header + kFileLengthOffset, sizeof realLength);
  writeLittleEndian32(header + kFileLengthOffset, 0);
  // What each piece of the input holds before the copy, so that a piece
  // another program wrote to since is found before it would be overwritten;
  // and the length the file must have between the writes.
  // Only the bytes that the result overwrites count: past them the input
  // is cut off or has none.
  const uint64_t common = before.size < size ? before.size : size;
  std::vector<uLong> pieces;
  if (!checksums(current, common, pieces)) return CopyOutcome::Failed;
  // The last check comes after the sums: what they hold is the pinned file.
  // The room comes after it; from there on the length and the sums tell.
  if (!stillPinned()) return CopyOutcome::Changed;
  if (!room()) return CopyOutcome::Failed;
  uint64_t length = before.size;
  const auto stillAsBefore = [&](uint64_t at) {
    const Result<platform::FileState> now = platform::stateOf(current);
    if (!now || now->size != length) return false;
    const uint64_t piece = at / kCopyPiece;
    if (piece >= pieces.size()) return true;
    uLong sum = 0;
    return checksumOf(current, piece, common, sum) && sum == pieces[piece];
  };
  if (!platform::writeAllAt(target, asChars(header), sizeof header, 0) || !platform::flushToDisk(target)) {
    return CopyOutcome::Failed;
  }
  length = before.size > kHeaderSize ? before.size : kHeaderSize;
  // Cut first, so that from here on whatever another program appends is
  // past the result's end, where the read-back sees it.
  if (before.size > size) {
    if (!stillAsBefore(size)) return CopyOutcome::Changed;
    if (!platform::truncateFile(target, size)) return CopyOutcome::Failed;
    length = size;
  }
  for (uint64_t at = kHeaderSize; at < size;) {
    const uint64_t end = (at / kCopyPiece + 1) * kCopyPiece < size ? (at / kCopyPiece + 1) * kCopyPiece : size;
    if (!stillAsBefore(at)) return CopyOutcome::Changed;
    if (!platform::copyRange(source, at, target, at, end - at)) return CopyOutcome::Failed;
    if (end > length) length = end;
    at = end;
  }
  if (!platform::flushToDisk(target)) return CopyOutcome::Failed;
  unsigned char marked[kHeaderSize];
  if (!platform::readAllAt(current, asChars(marked), sizeof marked, 0)) return CopyOutcome::Failed;
  if (std::memcmp(marked, header, sizeof header) != 0) return CopyOutcome::Changed;
  const CopyOutcome held = holdsExactly(current, source, kHeaderSize, size);
  if (held != CopyOutcome::Copied) return held;
  if (!platform::writeAllAt(target, asChars(realLength), sizeof realLength, kFileLengthOffset) ||
      !platform::flushToDisk(target)) {
    return CopyOutcome::Failed;
  }
  return CopyOutcome::Copied;
}
