#include "swfout/splicing_encoder.h"

#include "messages/messages.h"
#include "swfout/splice_join.h"
#include "swfout/stream_exception.h"

CSplicingEncoder::CSplicingEncoder(CEncodedSink& file, CBodyLength& length, size_t fileBuffer)
    : file(file), length(length), fileBuffer(fileBuffer), room(0), holding(false) {
  encoder.reset(new CZlibEncoder(*this));
}

CSplicingEncoder::~CSplicingEncoder() {
  if (holding) release();
}

void CSplicingEncoder::matchLevel(int level, uint64_t written) {
  if (level == Z_DEFAULT_COMPRESSION || level == 6 || fileBuffer == 0 || written >= fileBuffer ||
      length.body() != 0 || holding) {
    return;
  }
  // At most the buffer is held, so the side output may be somewhat larger.
  matched.reset(new CMatchedLevel(level, 2 * fileBuffer));
  held.reserve(fileBuffer);
  room = fileBuffer - static_cast<size_t>(written);
  holding = true;
}

bool CSplicingEncoder::put(const void* data, size_t size) {
  if (holding) {
    if (held.size() + size <= room) {
      const unsigned char* bytes = static_cast<const unsigned char*>(data);
      held.insert(held.end(), bytes, bytes + size);
      return true;
    }
    // The buffer would go out now: so does what was held, first.
    if (!release()) return false;
  }
  return file.put(data, size);
}

const char* CSplicingEncoder::failureText() const { return file.failureText(); }

bool CSplicingEncoder::release() {
  holding = false;
  matched.reset();
  std::vector<unsigned char> bytes;
  bytes.swap(held);
  return bytes.empty() || file.put(bytes.data(), bytes.size());
}

void CSplicingEncoder::encode(const unsigned char* data, size_t size) {
  encoder->encode(data, size);
  // A side stream that outgrew its use ends the holding back.
  if (matched && holding && !matched->encode(data, size) && !release()) {
    throw CStreamException(file.failureText());
  }
}

void CSplicingEncoder::finish() {
  encoder->finish();
  if (holding) release();
}

void CSplicingEncoder::useMatchedLevel() {
  if (!holding || !matched) {
    if (holding && !release()) throw CStreamException(file.failureText());
    return;
  }
  holding = false;
  std::vector<unsigned char>().swap(held);
  // The default encoder goes unwritten; the side one writes here from now on.
  encoder = matched->takeOver(*this);
}

Result<> CSplicingEncoder::splice(COriginalRest& rest) {
  useMatchedLevel();
  // The new prefix ends on a byte boundary; the join carries it on to the
  // bit where the original's next block begins.
  encoder->flush();
  const uint32_t newPrefix = encoder->adler();
  const SplicePoint& point = rest.point();
  const SpliceJoin join = spliceJoin(static_cast<uint32_t>(point.bit % 8), point.shared);
  encoder->putRaw(join.bytes, join.count);
  // The original's blocks, straight after the join. Every body byte they
  // stand for is counted before their bytes go out, as the deflated ones are.
  for (bool ended = false; !ended;) {
    const Result<RestBlock> block = rest.nextBlock();
    if (!block) return block.report();
    if (block->decoded != 0 && !length.add(block->decoded)) {
      throw CStreamException(msg::kStreamFileLengthLimit, true);
    }
    encoder->putRaw(block->bytes, block->length);
    ended = block->ended;
  }
  encoder->finishWithTrailer(
      splicedAdler32(newPrefix, rest.wholeAdler(), point.adler, rest.decodedAfterPoint()));
  return succeeded();
}
