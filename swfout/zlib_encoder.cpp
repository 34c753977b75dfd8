#include "swfout/zlib_encoder.h"

#include "messages/messages.h"
#include "swfout/stream_exception.h"

namespace {

[[noreturn]] void failWithZlibText(const z_stream& stream) {
  throw CStreamException(stream.msg != nullptr ? stream.msg : msg::kNoZlibMessage);
}

}  // namespace

CZlibEncoder::CZlibEncoder(CEncodedSink& sink) : sink(sink), stream(), live(false) {
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) failWithZlibText(stream);
  live = true;
  stream.next_out = output;
  stream.avail_out = sizeof output;
}

CZlibEncoder::~CZlibEncoder() {
  if (live) deflateEnd(&stream);
}

void CZlibEncoder::end() {
  live = false;
  // An unfinished stream (finishWithTrailer) ends with Z_DATA_ERROR: the
  // state is freed all the same.
  const int result = deflateEnd(&stream);
  if (result != Z_OK && result != Z_DATA_ERROR) failWithZlibText(stream);
}

void CZlibEncoder::drain() {
  const size_t pending = sizeof output - stream.avail_out;
  if (pending != 0 && !sink.put(output, pending)) throw CStreamException(sink.failureText());
  stream.next_out = output;
  stream.avail_out = sizeof output;
}

void CZlibEncoder::run(int flush) {
  if (!live) throw CStreamException(msg::kStreamNotOpen);
  for (;;) {
    const int result = deflate(&stream, flush);
    if (result == Z_STREAM_END) return;  // what it wrote is drained by finish
    // Z_BUF_ERROR: nothing to do, which a flush with nothing pending may say.
    if (result != Z_OK && result != Z_BUF_ERROR) failWithZlibText(stream);
    if (stream.avail_out == 0) {
      drain();
      continue;
    }
    // Room left over: deflate has taken every byte and, under a flush, put
    // out everything it had.
    if (stream.avail_in == 0 && flush != Z_FINISH) return;
  }
}

void CZlibEncoder::encode(const unsigned char* data, size_t length) {
  // zlib counts in uInt: a longer piece goes in slices.
  while (length > 0) {
    const uInt slice = length < 0x40000000u ? static_cast<uInt>(length) : 0x40000000u;
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = slice;
    run(Z_NO_FLUSH);
    data += slice;
    length -= slice;
  }
}

void CZlibEncoder::flush() {
  stream.avail_in = 0;
  run(Z_SYNC_FLUSH);
  drain();
}

void CZlibEncoder::finish() {
  if (!live) return;  // finished by hand already
  stream.avail_in = 0;
  run(Z_FINISH);
  const size_t pending = sizeof output - stream.avail_out;
  const bool written = pending == 0 || sink.put(output, pending);
  // The compressor is released whatever the write did.
  end();
  if (!written) throw CStreamException(msg::kStreamTailWriteFailed);
}

void CZlibEncoder::putRaw(const void* data, size_t length) {
  if (length != 0 && !sink.put(data, length)) throw CStreamException(sink.failureText());
}

void CZlibEncoder::finishWithTrailer(uint32_t adler) {
  const unsigned char trailer[4] = {static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                                    static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
  putRaw(trailer, sizeof trailer);
  end();
}
