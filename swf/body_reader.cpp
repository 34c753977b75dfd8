#include "swf/body_reader.h"

#include <algorithm>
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

bool CBodyReader::edited(const unsigned char*, uint32_t, const unsigned char*, uint32_t) { return true; }

bool CPlainReader::readPositioned(unsigned char* chunk, uint32_t capacity, uint32_t& count) {
  count = 0;
  while (count < capacity) {
    const uint64_t at = kHeaderSize + delivered + count;
    if (at < blockAt || at >= blockAt + blockCount) {
      const uint32_t wanted = capacity - count;
      if (wanted >= kTagBlockSize) {
        // A block or more: read straight into the chunk.
        const Result<uint32_t> got = platform::readUpToAt(input, chunk + count, wanted, at);
        if (!got) return fail(BodyFailure::What::Read, std::string(), got.report().systemError);
        count += *got;
        return true;
      }
      if (!block) block.reset(new unsigned char[kTagBlockSize]);
      blockAt = at - at % kTagBlockSize;
      blockCount = 0;
      const Result<uint32_t> got = platform::readUpToAt(input, block.get(), kTagBlockSize, blockAt);
      if (!got) return fail(BodyFailure::What::Read, std::string(), got.report().systemError);
      blockCount = *got;
      if (at >= blockAt + blockCount) return true;  // the end of the file
    }
    const uint32_t piece =
        static_cast<uint32_t>(std::min<uint64_t>(capacity - count, blockAt + blockCount - at));
    std::memcpy(chunk + count, block.get() + (at - blockAt), piece);
    count += piece;
    // A short block ends at the end of the file.
    if (blockCount < kTagBlockSize && at + piece == blockAt + blockCount) break;
  }
  return true;
}

bool CPlainReader::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  // Once a tag was passed over, reads are made where the walk stands, past
  // the C runtime's buffer (a buffer's worth read after every tag would
  // read the whole file), a block at a time: a system call per tag header
  // would cost more than the walk itself.
  // A positioned read says its own failure; a read of the stream's fails
  // with the system's error of the read.
  if (positioned) {
    if (!readPositioned(chunk, capacity, count)) return false;
  } else if (!readBlock(input, chunk, capacity, count)) {
    return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
  }
  delivered += count;
  finished = count < capacity;
  return true;
}

bool CPlainReader::seekOver(uint64_t count, uint64_t& passed, bool& finished) {
  if (!sizeKnown) {
    const Result<uint64_t> fileSize = platform::regularFileSize(input);
    sized = fileSize && *fileSize >= kHeaderSize;
    bodySize = sized ? *fileSize - kHeaderSize : 0;
    sizeKnown = true;
  }
  if (!sized) return false;
  // A tag body is never read: the reads from here on are made where the
  // walk stands.
  const uint64_t rest = std::min(count, bodySize > delivered ? bodySize - delivered : 0);
  positioned = true;
  delivered += rest;
  passed = rest;
  if (delivered >= bodySize) finished = true;
  return true;
}

CBodyCursor::CBodyCursor(CBodyReader& reader, unsigned char* chunk, uint32_t count, bool finished)
    : reader(reader), chunk(chunk), chunkCount(count), finished(finished) {}

bool CBodyCursor::refill(uint64_t wanted) {
  if (finished || broken) return false;
  const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(wanted, kIoSize));
  if (!reader.next(chunk, capacity, chunkCount, finished)) {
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
    // Just what is asked for: a tag header read after a passed-over tag
    // reads no more.
    if (offset == chunkCount && !refill(count - done)) break;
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
      if (!refill(kIoSize)) break;
    }
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, chunkCount - offset));
    offset += piece;
    done += piece;
  }
  consumed += done;
  return done;
}
