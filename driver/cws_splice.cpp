#include "driver/cws_splice.h"

#include "messages/messages.h"
#include "swfout/splice_join.h"
#include "swfout/stream_exception.h"
#include "swfout/zlib_encoder.h"

namespace {

// The decoder hands the original's bytes and lengths to the output stream,
// which counts every body byte they stand for against the 4 GiB limit.
class StreamSink : public CSpliceSink {
 public:
  explicit StreamSink(CSwfFileOutStream& stream) : stream(stream) {}
  void copy(const unsigned char* bytes, uint32_t length) override { stream.appendEncoded(bytes, length, 0); }
  void count(uint32_t length) override { stream.appendEncoded(nullptr, 0, length); }

 private:
  CSwfFileOutStream& stream;
};

}  // namespace

bool spliceRest(CInflateDecoder& decoder, CSwfFileOutStream& stream, unsigned char* scratch, uint32_t capacity,
                Report& failure) {
  const SplicePoint& point = decoder.splicePoint();
  try {
    stream.useMatchedLevel();
    CZlibEncoder* const zlib = dynamic_cast<CZlibEncoder*>(&stream.encoder());
    if (zlib == nullptr) throw CStreamException(msg::kStreamNotOpen);
    // The new prefix ends on a byte boundary; the join carries it on to the
    // bit where the original's next block begins.
    zlib->flush();
    const uint32_t newPrefix = zlib->adler();
    const SpliceJoin join = spliceJoin(static_cast<uint32_t>(point.bit % 8), point.shared);
    stream.appendEncoded(join.bytes, join.count, 0);
    StreamSink sink(stream);
    uint32_t originalWhole = 0;
    uint64_t rest = 0;
    if (!decoder.copyRest(sink, scratch, capacity, originalWhole, rest)) {
      failure = decoder.failure();
      return false;
    }
    zlib->finishWithTrailer(splicedAdler32(newPrefix, originalWhole, point.adler, rest));
  } catch (const CStreamException& e) {
    failure = e.beyondFileLength() ? Report{MessageId::BodyTooLong, std::string()}
                                   : Report{MessageId::WriteFailed, e.getMessage()};
    return false;
  }
  return true;
}
