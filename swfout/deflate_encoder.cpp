// The compressed body encoder: one zlib stream after the 8-byte header,
// produced through two fixed buffers of one chunk each.
#include <cstring>

#include "messages/messages.h"
#include "swfout/stream_exception.h"
#include "swfout/swf_file_out_stream.h"

namespace {

[[noreturn]] void failWithZlibMessage(const z_stream& stream) {
  throw CStreamException(stream.msg != nullptr ? stream.msg : msg::kNoZlibMessage, 0);
}

}  // namespace

void CSwfFileOutStream::setupDeflate() {
  deflateStream.zalloc = Z_NULL;
  deflateStream.zfree = Z_NULL;
  deflateStream.opaque = Z_NULL;
  if (deflateInit(&deflateStream, Z_DEFAULT_COMPRESSION) != Z_OK) failWithZlibMessage(deflateStream);
  deflateLive = true;
  deflateStream.avail_in = 0;
  deflateStream.next_out = deflateOutput;
  deflateStream.avail_out = kChunkSize;
  flushMode = Z_NO_FLUSH;
}

void CSwfFileOutStream::feedDeflate(const void* data, uint32_t length) {
  deflateStream.next_in = deflateInput;
  if (length != 0) std::memcpy(deflateInput, data, length);
  deflateStream.avail_in = length;

  for (;;) {
    // Under Z_NO_FLUSH the feed is done once deflate has taken all input;
    // under Z_FINISH only Z_STREAM_END ends it.
    if (deflateStream.avail_in == 0 && flushMode == Z_NO_FLUSH) return;
    const int result = deflate(&deflateStream, flushMode);
    // What the last call left in deflateOutput is written by finishDeflate.
    if (result == Z_STREAM_END) return;
    if (result != Z_OK) failWithZlibMessage(deflateStream);
    if (deflateStream.avail_out != 0) continue;

    if (std::fwrite(deflateOutput, 1, kChunkSize, file) != kChunkSize) {
      throw CStreamException(msg::kNoZlibMessage, 0);
    }
    deflateStream.next_out = deflateOutput;
    deflateStream.avail_out = kChunkSize;
  }
}

void CSwfFileOutStream::finishDeflate() {
  const size_t pending = kChunkSize - deflateStream.avail_out;
  bool shortWrite = false;
  if (pending != 0) shortWrite = std::fwrite(deflateOutput, 1, pending, file) != pending;
  // The compressor is released whatever the write did.
  deflateLive = false;
  if (deflateEnd(&deflateStream) != Z_OK) failWithZlibMessage(deflateStream);
  if (shortWrite) throw CStreamException(msg::kStreamTailWriteFailed, 0);
}

void CSwfFileOutStream::syncFlushDeflate() {
  deflateStream.next_in = deflateInput;
  deflateStream.avail_in = 0;
  // Done when deflate leaves room in the output: then nothing is pending.
  do {
    if (deflateStream.avail_out == 0) {
      if (std::fwrite(deflateOutput, 1, kChunkSize, file) != kChunkSize) {
        throw CStreamException(msg::kNoZlibMessage, 0);
      }
      deflateStream.next_out = deflateOutput;
      deflateStream.avail_out = kChunkSize;
    }
    if (deflate(&deflateStream, Z_SYNC_FLUSH) != Z_OK) failWithZlibMessage(deflateStream);
  } while (deflateStream.avail_out == 0);
  const size_t pending = kChunkSize - deflateStream.avail_out;
  if (std::fwrite(deflateOutput, 1, pending, file) != pending) throw CStreamException(msg::kNoZlibMessage, 0);
  deflateStream.next_out = deflateOutput;
  deflateStream.avail_out = kChunkSize;
}
