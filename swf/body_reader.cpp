#include "swf/body_reader.h"

#include <algorithm>
#include <cstring>

#include "messages/messages.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "swf/header.h"
#include "swf/io_size.h"

Report readFailure(int systemError) { return Report{MessageId::InputReadFailed, std::string(), systemError}; }

Report zlibFailure(MessageId message, const char* zlibText) {
  return Report{message, zlibText != nullptr && *zlibText != '\0' ? zlibText : msg::kNoZlibMessage};
}

Result<uint32_t> readBlock(std::FILE* input, unsigned char* block, uint32_t count) {
  const uint32_t got = static_cast<uint32_t>(std::fread(block, 1, count, input));
  if (std::ferror(input)) return readFailure(platform::lastSystemError().code);
  return got;
}

std::optional<Passed> CBodyReader::seekOver(uint64_t) { return std::nullopt; }

Result<> CBodyReader::edited(const unsigned char*, uint32_t, const unsigned char*, uint32_t) {
  return succeeded();
}

Result<uint32_t> CPlainReader::readPositioned(unsigned char* chunk, uint32_t capacity) {
  uint32_t count = 0;
  while (count < capacity) {
    const uint64_t at = kHeaderSize + delivered + count;
    if (at < blockAt || at >= blockAt + blockCount) {
      const uint32_t wanted = capacity - count;
      if (wanted >= kTagBlockSize) {
        // A block or more: read straight into the chunk.
        const Result<uint32_t> got = platform::readUpToAt(input, chunk + count, wanted, at);
        if (!got) return readFailure(got.report().systemError);
        return count + *got;
      }
      if (!block) block.reset(new unsigned char[kTagBlockSize]);
      blockAt = at - at % kTagBlockSize;
      blockCount = 0;
      const Result<uint32_t> got = platform::readUpToAt(input, block.get(), kTagBlockSize, blockAt);
      if (!got) return readFailure(got.report().systemError);
      blockCount = *got;
      if (at >= blockAt + blockCount) return count;  // the end of the file
    }
    const uint32_t piece =
        static_cast<uint32_t>(std::min<uint64_t>(capacity - count, blockAt + blockCount - at));
    std::memcpy(chunk + count, block.get() + (at - blockAt), piece);
    count += piece;
    // A short block ends at the end of the file.
    if (blockCount < kTagBlockSize && at + piece == blockAt + blockCount) break;
  }
  return count;
}

Result<Chunk> CPlainReader::next(unsigned char* chunk, uint32_t capacity) {
  // Once a tag was passed over, reads are made where the walk stands, past
  // the C runtime's buffer (a buffer's worth read after every tag would
  // read the whole file), a block at a time: a system call per tag header
  // would cost more than the walk itself.
  const Result<uint32_t> read = positioned ? readPositioned(chunk, capacity) : readBlock(input, chunk, capacity);
  if (!read) return read.report();
  delivered += *read;
  return Chunk{*read, *read < capacity};
}

std::optional<Passed> CPlainReader::seekOver(uint64_t count) {
  if (!sizeKnown) {
    const Result<uint64_t> fileSize = platform::regularFileSize(input);
    sized = fileSize && *fileSize >= kHeaderSize;
    bodySize = sized ? *fileSize - kHeaderSize : 0;
    sizeKnown = true;
  }
  if (!sized) return std::nullopt;
  // A tag body is never read: the reads from here on are made where the
  // walk stands.
  const uint64_t rest = std::min(count, bodySize > delivered ? bodySize - delivered : 0);
  positioned = true;
  delivered += rest;
  return Passed{rest, delivered >= bodySize};
}

CBodyCursor::CBodyCursor(CBodyReader& reader, unsigned char* chunk, uint32_t count, bool finished)
    : reader(reader), chunk(chunk), chunkCount(count), finished(finished) {}

bool CBodyCursor::refill(uint64_t wanted) {
  if (finished || broken) return false;
  const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(wanted, kIoSize));
  const Result<Chunk> read = reader.next(chunk, capacity);
  offset = 0;
  if (!read) {
    broken = read.report();
    chunkCount = 0;
    return false;
  }
  chunkCount = read->count;
  finished = read->finished;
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
      if (!finished && !broken) {
        if (const std::optional<Passed> over = reader.seekOver(count - done)) {
          done += over->passed;
          finished = over->finished;
          break;
        }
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
