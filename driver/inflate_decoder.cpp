#include "driver/inflate_decoder.h"

#include "messages/messages.h"

namespace {

const char* zlibMessage(const z_stream& stream) {
  return stream.msg != nullptr ? stream.msg : msg::kNoZlibMessage;
}

}  // namespace

CInflateDecoder::CInflateDecoder(FILE* input, unsigned char* chunk, const std::string& inputPath)
    : input(input), chunk(chunk), inputPath(inputPath), block(), stream(), live(false) {}

CInflateDecoder::~CInflateDecoder() {
  if (live) inflateEnd(&stream);
}

bool CInflateDecoder::setup() {
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  if (inflateInit(&stream) != Z_OK) {
    std::fprintf(stderr, msg::kInflateInitFailed, zlibMessage(stream));
    return false;
  }
  live = true;
  stream.next_out = chunk;
  stream.avail_out = kBlockSize;
  return true;
}

bool CInflateDecoder::next(uint32_t& count, bool& finished) {
  stream.next_out = chunk;
  stream.avail_out = kBlockSize;
  for (;;) {
    if (stream.avail_in == 0) {
      const size_t got = std::fread(block, 1, kBlockSize, input);
      // A read error must not pass for the end of the file.
      if (std::ferror(input)) {
        std::fprintf(stderr, msg::kInputReadFailed, inputPath.c_str());
        return false;
      }
      stream.next_in = block;
      stream.avail_in = static_cast<uInt>(got);
    }
    const int result = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR (the input ended early) and Z_NEED_DICT are failures too.
    if (result != Z_OK && result != Z_STREAM_END) {
      std::fprintf(stderr, msg::kInflateFailed, zlibMessage(stream));
      return false;
    }
    // Done when inflate says so; bytes after the stream are never read.
    if (result == Z_STREAM_END) {
      finished = true;
      break;
    }
    if (stream.avail_out == 0) break;
  }
  count = kBlockSize - stream.avail_out;
  return true;
}

bool CInflateDecoder::shutdown() {
  live = false;
  if (inflateEnd(&stream) != Z_OK) {
    std::fprintf(stderr, msg::kInflateEndFailed, zlibMessage(stream));
    return false;
  }
  return true;
}
