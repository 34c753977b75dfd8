/*
 * Turns compressed input into decoded chunks through zlib. setup() must succeed before next(),
 * which carries unused input from call to call in `stream` and `block`. shutdown() releases zlib's
 * state, and the destructor does so if shutdown() was never reached.
 */
#include "driver/inflate_decoder.h"

#include "messages/messages.h"

CInflateDecoder::CInflateDecoder(std::FILE* input) : input(input), stream(), live(false) {}

CInflateDecoder::~CInflateDecoder() {
  if (live) inflateEnd(&stream);
}

bool CInflateDecoder::failWithZlibText(MessageId message) {
  return fail(message, stream.msg != nullptr ? stream.msg : msg::kNoZlibMessage);
}

bool CInflateDecoder::setup() {
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  if (inflateInit(&stream) != Z_OK) return failWithZlibText(MessageId::InflateInitFailed);
  live = true;
  block.reset(new unsigned char[kIoSize]);
  return true;
}

bool CInflateDecoder::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  stream.next_out = chunk;
  stream.avail_out = capacity;
  for (;;) {
    // Refills only once the block is used up, since reading overwrites it. At the end of the file
    // `got` is 0, and inflate fails below once it can make no more progress.
    if (stream.avail_in == 0) {
      uint32_t got = 0;
      if (!readBlock(input, block.get(), static_cast<uint32_t>(kIoSize), got)) return fail(MessageId::InputReadFailed);
      stream.next_in = block.get();
      stream.avail_in = got;
    }
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR (the input ended early) and Z_NEED_DICT are failures too.
    if (result != Z_OK && result != Z_STREAM_END) return failWithZlibText(MessageId::InflateFailed);
    // Done when inflate says so; bytes after the stream are never read.
    if (result == Z_STREAM_END) {
      finished = true;
      break;
    }
    if (stream.avail_out == 0) break;
  }
  // The last chunk may be short: capacity 1024 with 24 bytes unfilled gives 1000.
  count = capacity - stream.avail_out;
  return true;
}

bool CInflateDecoder::shutdown() {
  // Cleared first so that the destructor cannot end the stream again, even if inflateEnd fails.
  live = false;
  if (inflateEnd(&stream) != Z_OK) return failWithZlibText(MessageId::InflateEndFailed);
  return true;
}
