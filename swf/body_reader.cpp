#include "swf/body_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/files.h"
#include "platform/system_error.h"
#include "swf/header.h"
#include "swf/io_size.h"

bool readBlock(std::FILE* input, unsigned char* block, uint32_t count, uint32_t& got) {
  got = static_cast<uint32_t>(std::fread(block, 1, count, input));
  return !std::ferror(input);
}

bool CBodyReader::seekOver(uint64_t, uint64_t&, bool&) { return false; }

bool CPlainReader::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  if (!readBlock(input, chunk, capacity, count)) {
    return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
  }
  delivered += count;
  finished = count < capacity;
  return true;
}

bool CPlainReader::seekOver(uint64_t count, uint64_t& passed, bool& finished) {
  if (!sizeKnown) {
    uint64_t fileSize = 0;
    sized = platform::regularFileSize(input, fileSize) && fileSize >= kHeaderSize;
    bodySize = sized ? fileSize - kHeaderSize : 0;
    sizeKnown = true;
  }
  if (!sized) return false;
  // A tag body is never read. fseek takes a long, so a target beyond it is
  // reached by reading instead.
  const uint64_t rest = std::min(count, bodySize > delivered ? bodySize - delivered : 0);
  const uint64_t target = kHeaderSize + delivered + rest;
  if (target > static_cast<uint64_t>(LONG_MAX) || std::fseek(input, static_cast<long>(target), SEEK_SET) != 0) {
    return false;
  }
  delivered += rest;
  passed = rest;
  if (delivered >= bodySize) finished = true;
  return true;
}

CBodyCursor::CBodyCursor(CBodyReader& reader, unsigned char* chunk, uint32_t count, bool finished)
    : reader(reader), chunk(chunk), chunkCount(count), finished(finished) {}

bool CBodyCursor::refill() {
  if (finished || broken) return false;
  if (!reader.next(chunk, static_cast<uint32_t>(kIoSize), chunkCount, finished)) {
    broken = true;
    chunkCount = 0;
    offset = 0;
    return false;
  }
  offset = 0;
  return true;
}

uint32_t CBodyCursor::read(unsigned char* bytes, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    if (offset == chunkCount && !refill()) break;
    const uint32_t piece = std::min(count - done, chunkCount - offset);
    std::memcpy(bytes + done, chunk + offset, piece);
    offset += piece;
    done += piece;
  }
  consumed += done;
  return done;
}

uint64_t CBodyCursor::skip(uint64_t count) {
  uint64_t done = 0;
  while (done < count) {
    if (offset == chunkCount) {
      // Past what the chunk holds, a reader that can seek passes over the
      // rest unread.
      uint64_t passed = 0;
      if (!finished && !broken && reader.seekOver(count - done, passed, finished)) {
        done += passed;
        break;
      }
      if (!refill()) break;
    }
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, chunkCount - offset));
    offset += piece;
    done += piece;
  }
  consumed += done;
  return done;
}
