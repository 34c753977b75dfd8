/*
 * Reads stdio input in blocks, keeping a read error apart from the end of the file.
 */
#include "driver/chunk_source.h"

#include "platform/system_error.h"

bool readBlock(std::FILE* input, unsigned char* block, uint32_t count, uint32_t& got) {
  got = static_cast<uint32_t>(std::fread(block, 1, count, input));
  return !std::ferror(input);
}

bool CPlainSource::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  if (!readBlock(input, chunk, capacity, count)) {
    return fail(MessageId::InputReadFailed, "", platform::lastSystemError().code);
  }
  // A body of exactly `capacity` bytes takes a second call, which finishes with `count` 0.
  finished = count < capacity;
  return true;
}
