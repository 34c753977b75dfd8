#include "swf/inflate_decoder.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/system_error.h"

CInflateDecoder::CInflateDecoder(std::FILE* input, bool spliceable, CAbcWatch* restWatch)
    : input(input),
      stream(),
      live(false),
      totalIn(0),
      totalOut(0),
      lastTaken(0),
      // A conversion's decoder is armed with a target it never reaches
      // until it is told where the edit ends.
      armed(spliceable),
      target(UINT64_MAX),
      spliced(false),
      splicePoint(),
      level(Z_DEFAULT_COMPRESSION),
      adler(1),
      decodedAfter(0),
      restWatch(restWatch),
      seekable(false),
      fastTried(false),
      fastActive(false),
      lastGot(0),
      blockAt(0),
      blockOffset(0),
      blockGot(0),
      handOverIn(0),
      redo(0) {}

CInflateDecoder::~CInflateDecoder() {
  if (live) inflateEnd(&stream);
}

Report CInflateDecoder::zlibReport(MessageId message, int result) const {
  // zlib allocates its window with the first output: a run short of memory
  // may find out only there, and the stream is not damaged for that.
  if (result == Z_MEM_ERROR) return Report{MessageId::OutOfMemory, std::string()};
  return zlibFailure(message, stream.msg);
}

Result<> CInflateDecoder::setup() {
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  const int init = inflateInit(&stream);
  if (init != Z_OK) return zlibReport(MessageId::InflateInitFailed, init);
  live = true;
  block.reset(new unsigned char[kIoSize]);
  // Taken now, before any output is made, rather than at the splice point:
  // a run short of memory fails before it has written anything.
  scratch.reset(new unsigned char[kIoSize]);
  // So is what the rest's queue holds at most, for a conversion (armed from
  // the start): what one read of the rest hands on, two blocks of input
  // and the few bytes held back.
  if (armed) queue.reserve(16, 2 * kIoSize + 64);
  seekable = platform::regularFileSize(input).ok();
  return succeeded();
}

Result<> CInflateDecoder::refill() {
  const Result<uint32_t> read = readBlock(input, block.get(), static_cast<uint32_t>(kIoSize));
  if (!read) return read.report();
  const uint32_t got = *read;
  stream.next_in = block.get();
  stream.avail_in = got;
  lastGot = got;
  if (totalIn == 0 && got >= 2) level = levelOfZlibHeader(block[1]);
  return succeeded();
}

int CInflateDecoder::inflateStep() {
  const unsigned char* const from = stream.next_in;
  const uInt outBefore = stream.avail_out;
  const int result = inflate(&stream, Z_BLOCK);
  if (stream.next_in != from) lastTaken = stream.next_in[-1];
  totalIn += static_cast<uint64_t>(stream.next_in - from);
  totalOut += outBefore - stream.avail_out;
  return result;
}

Result<bool> CInflateDecoder::checkSplicePoint() {
  // A boundary: Z_BLOCK stopped after a block's end code (or after the
  // zlib header, before anything was decoded), and not after the last block.
  const bool boundary = (stream.data_type & 0xC0) == 0x80 && totalOut > 0;
  if (!armed || spliced || !boundary || totalOut < target) return false;
  const uint32_t unused = static_cast<uint32_t>(stream.data_type & 7);
  splicePoint.decoded = totalOut;
  splicePoint.bit = 8 * totalIn - unused;
  splicePoint.adler = static_cast<uint32_t>(stream.adler);
  if (unused != 0) {
    splicePoint.shared = lastTaken;
  } else {
    // The next block begins with the next byte, still to be read.
    if (stream.avail_in == 0) {
      const Result<> read = refill();
      if (!read) return read.report();
      // A stream cut here fails in the next inflate call, as one cut
      // anywhere else does.
      if (stream.avail_in == 0) return false;
    }
    splicePoint.shared = stream.next_in[0];
  }
  spliced = true;
  return true;
}

Result<> CInflateDecoder::edited(const unsigned char* original, uint32_t count, const unsigned char* edited,
                                 uint32_t editedCount) {
  armed = true;
  target = spliceTarget(original, count, edited, editedCount);
  const Result<bool> atPoint = checkSplicePoint();
  if (!atPoint) return atPoint.report();
  return succeeded();
}

bool CInflateDecoder::mayHandOver() const {
  return !armed && !fastTried && (stream.data_type & 0xC0) == 0x80 && totalOut >= kDeflateWindow;
}

Result<bool> CInflateDecoder::readOnFast(unsigned char* chunk, uint32_t capacity, Chunk& filled) {
  const Result<> read = nextFast(chunk, capacity, filled);
  if (!read) return read.report();
  if (fastActive || filled.finished) return true;
  const Result<> passed = passOverRedone();
  if (!passed) return passed.report();
  return false;
}

Result<Chunk> CInflateDecoder::next(unsigned char* chunk, uint32_t capacity) {
  Chunk filled;
  if (fastActive) {
    const Result<bool> done = readOnFast(chunk, capacity, filled);
    if (!done) return done.report();
    if (*done) return filled;
  }
  stream.next_out = chunk + filled.count;
  stream.avail_out = capacity - filled.count;
  for (;;) {
    if (stream.avail_in == 0) {
      const Result<> read = refill();
      if (!read) return read.report();
    }
    const int result = inflateStep();
    // Z_BUF_ERROR (the input ended early) and Z_NEED_DICT are failures too.
    if (result != Z_OK && result != Z_STREAM_END) return zlibReport(MessageId::InflateFailed, result);
    // Done when inflate says so; bytes after the stream are never read.
    if (result == Z_STREAM_END) {
      filled.finished = true;
      break;
    }
    const Result<bool> atPoint = checkSplicePoint();
    if (!atPoint) return atPoint.report();
    if (*atPoint || stream.avail_out == 0) break;
    if (mayHandOver() && handOver()) {
      filled.count = capacity - stream.avail_out;
      const Result<bool> done = readOnFast(chunk, capacity, filled);
      if (!done) return done.report();
      if (*done) return filled;
      stream.next_out = chunk + filled.count;
      stream.avail_out = capacity - filled.count;
    }
  }
  filled.count = capacity - stream.avail_out;
  return filled;
}

Result<RestBlock> CInflateDecoder::nextBlock() {
  // What was read goes out before what comes of reading on, a failure too.
  std::optional<RestBlock> block = queue.take();
  while (!block) {
    if (restFailure) return *restFailure;
    if (restPhase == RestPhase::Done) {
      RestBlock last;
      last.adler = adler;
      last.ended = true;
      return last;
    }
    Result<> read = readRestOn();
    if (!read) restFailure = std::move(read.report());
    block = queue.take();
  }
  block->adler = restPhase == RestPhase::Done   ? adler
                : restPhase == RestPhase::Fast ? fast->adler()
                                               : static_cast<uint32_t>(stream.adler);
  return *block;
}

Result<> CInflateDecoder::readRestOn() {
  switch (restPhase) {
    case RestPhase::Begin:
      // The second inflater reads the rest where there is one; zlib reads
      // it where there is none, or again where it stopped, passing over
      // what was handed on already.
      restBefore = totalOut;
      if (!beginFastRest()) beginZlibRest(0);
      return succeeded();
    case RestPhase::Fast: return fastRestStep();
    case RestPhase::Zlib: return zlibRestStep();
    case RestPhase::Done: break;
  }
  return succeeded();
}

void CInflateDecoder::beginZlibRest(uint64_t copied) {
  // What is decoded from here on is of no use: only its check and its
  // length matter, so it all goes to one scratch buffer.
  if (!scratch) scratch.reset(new unsigned char[kIoSize]);
  // The stream's bytes from the one after the shared byte on, up to its
  // Adler-32 (skipping 1 when the shared byte is still to come).
  trailerCopy.emplace(queue, splicePoint.bit / 8 + 1 - totalIn + copied);
  restPhase = RestPhase::Zlib;
}

Result<> CInflateDecoder::zlibRestStep() {
  const uint32_t capacity = static_cast<uint32_t>(kIoSize);
  if (stream.avail_in == 0) {
    const Result<> read = refill();
    if (!read) return read;
  }
  const unsigned char* const from = stream.next_in;
  stream.next_out = scratch.get();
  stream.avail_out = capacity;
  // Nothing decoded is kept, so inflate runs without stopping at the
  // blocks.
  const int result = inflate(&stream, Z_NO_FLUSH);
  if (result != Z_OK && result != Z_STREAM_END) return zlibReport(MessageId::InflateFailed, result);
  const uint32_t used = static_cast<uint32_t>(stream.next_in - from);
  const uint32_t produced = capacity - stream.avail_out;
  totalIn += used;
  totalOut += produced;
  // Counted before the bytes go out, as every body byte is.
  const uint32_t again = static_cast<uint32_t>(std::min<uint64_t>(produced, restCounted));
  restCounted -= again;
  if (produced != again) {
    if (restWatch != nullptr) restWatch->take(scratch.get() + again, produced - again);
    queue.count(produced - again);
  }
  trailerCopy->take(from, used);
  if (result == Z_STREAM_END) {
    // What is held now is the original's Adler-32, checked by inflate.
    adler = static_cast<uint32_t>(stream.adler);
    decodedAfter = totalOut - restBefore;
    restPhase = RestPhase::Done;
  }
  return succeeded();
}

Result<> CInflateDecoder::shutdown() {
  live = false;
  if (inflateEnd(&stream) != Z_OK) return zlibReport(MessageId::InflateEndFailed);
  return succeeded();
}
