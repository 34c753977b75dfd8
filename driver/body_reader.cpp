/*
 * Walks a movie's body forward through two readers that share one pattern: use up what is left of
 * the current chunk, then go to the file or the decoder for more. `consumed` counts body bytes
 * read and skipped alike, so it is both the reported position and, for a plain file of known size,
 * the place of the next read. Once `finished` or `broken` is set, no more input is asked for.
 */
#include "driver/body_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "swfout/io_size.h"

namespace {

// The body starts after the 8 header bytes.
const uint64_t kHeaderSize = 8;

}  // namespace

CPlainBody::CPlainBody(std::FILE* input, const unsigned char* chunk, uint32_t count, bool finished, bool sized,
                       uint64_t bodySize)
    : input(input), chunk(chunk), chunkCount(count), finished(finished), sized(sized), bodySize(bodySize) {}

// Callers must move `consumed` past the chunk first, since the file offset is computed from it,
// and add `got` afterwards.
bool CPlainBody::fromFile(unsigned char* bytes, uint32_t count, uint32_t& got) {
  got = 0;
  if (finished || broken || count == 0) return true;
  // A regular file is read where the walk stands, just the bytes asked
  // for: what it passes over is never read, nor a buffer's worth after it.
  const bool read = sized ? platform::readUpToAt(input, bytes, count, kHeaderSize + consumed, got)
                          : readBlock(input, bytes, count, got);
  if (!read) {
    broken = true;
    return false;
  }
  // A body that ends exactly at `count` is found finished only by the next call, which gets 0
  // bytes.
  if (got < count) finished = true;
  return true;
}

uint32_t CPlainBody::read(unsigned char* bytes, uint32_t count) {
  uint32_t done = 0;
  if (consumed < chunkCount) {
    done = std::min(count, static_cast<uint32_t>(chunkCount - consumed));
    std::memcpy(bytes, chunk + consumed, done);
    consumed += done;
  }
  uint32_t got = 0;
  fromFile(bytes + done, count - done, got);
  consumed += got;
  return done + got;
}

uint64_t CPlainBody::skip(uint64_t count) {
  uint64_t done = 0;
  if (consumed < chunkCount) {
    done = std::min<uint64_t>(count, chunkCount - consumed);
    consumed += done;
  }
  uint64_t rest = count - done;
  if (rest == 0 || finished || broken) return done;
  // With `bodySize` 100 and `consumed` 90, skip(50) passes over 10 and finishes. The comparison
  // keeps the unsigned subtraction from wrapping.
  if (sized) {
    // Passed over without a read: a tag body is never read.
    rest = std::min(rest, bodySize > consumed ? bodySize - consumed : 0);
    consumed += rest;
    if (consumed >= bodySize) finished = true;
    return done + rest;
  }
  if (!dropped) dropped.reset(new unsigned char[kIoSize]);
  while (rest > 0 && !finished && !broken) {
    uint32_t got = 0;
    fromFile(dropped.get(), static_cast<uint32_t>(std::min<uint64_t>(rest, kIoSize)), got);
    consumed += got;
    done += got;
    rest -= got;
  }
  return done;
}

CInflatedBody::CInflatedBody(CChunkSource& source, unsigned char* chunk, uint32_t count, bool finished)
    : source(source), chunk(chunk), chunkCount(count), finished(finished) {}

bool CInflatedBody::refill() {
  if (finished || broken) return false;
  if (!source.next(chunk, static_cast<uint32_t>(kIoSize), chunkCount, finished)) {
    broken = true;
    lastFailure = source.failure();
    // Equal counts leave the chunk empty, so later calls come back here and stop at `broken`
    // instead of handing out stale bytes.
    chunkCount = 0;
    offset = 0;
    return false;
  }
  offset = 0;
  return true;
}

uint32_t CInflatedBody::read(unsigned char* bytes, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    // A last chunk of 0 bytes copies nothing, and the next turn ends the loop because refill()
    // sees `finished`.
    if (offset == chunkCount && !refill()) break;
    const uint32_t piece = std::min(count - done, chunkCount - offset);
    std::memcpy(bytes + done, chunk + offset, piece);
    offset += piece;
    done += piece;
  }
  consumed += done;
  return done;
}

// Skipped bytes are still decoded, as the stream can't be entered further on.
uint64_t CInflatedBody::skip(uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    if (offset == chunkCount && !refill()) break;
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, chunkCount - offset));
    offset += piece;
    done += piece;
  }
  consumed += done;
  return done;
}
