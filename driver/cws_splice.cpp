#include "driver/cws_splice.h"

#include "swfout/splice_join.h"
#include "swfout/stream_exception.h"

namespace {

// The decoder hands the original's bytes and lengths to the output stream.
class StreamSink : public CSpliceSink {
 public:
  explicit StreamSink(CSwfOutStream& stream) : stream(stream) {}
  void copy(const unsigned char* bytes, uint32_t length) override { stream.copySpliced(bytes, length); }
  void count(uint32_t length) override { stream.countSpliced(length); }

 private:
  CSwfOutStream& stream;
};

}  // namespace

bool spliceRest(CInflateDecoder& decoder, CSwfOutStream& stream, Report& failure) {
  const SplicePoint& point = decoder.splicePoint();
  try {
    const uint32_t newPrefix = stream.spliceOriginal(point.bit, point.shared);
    StreamSink sink(stream);
    uint32_t originalWhole = 0;
    uint64_t rest = 0;
    if (!decoder.copyRest(sink, originalWhole, rest)) {
      failure = decoder.failure();
      return false;
    }
    stream.endSplice(splicedAdler32(newPrefix, originalWhole, point.adler, rest));
  } catch (const CStreamException& e) {
    failure = Report{MessageId::WriteFailed, e.getMessage()};
    return false;
  }
  return true;
}
