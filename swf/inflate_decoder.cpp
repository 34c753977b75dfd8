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

bool CInflateDecoder::failWithZlibText(BodyFailure::What what, int result) {
  // zlib allocates its window with the first output: a run short of memory
  // may find out only there, and the stream is not damaged for that.
  if (result == Z_MEM_ERROR) return fail(BodyFailure::What::OutOfMemory);
  return fail(what, stream.msg != nullptr ? stream.msg : "");
}

bool CInflateDecoder::setup() {
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  stream.zalloc = Z_NULL;
  stream.zfree = Z_NULL;
  stream.opaque = Z_NULL;
  const int init = inflateInit(&stream);
  if (init != Z_OK) return failWithZlibText(BodyFailure::What::InflateInit, init);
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
  return true;
}

bool CInflateDecoder::refill() {
  uint32_t got = 0;
  if (!readBlock(input, block.get(), static_cast<uint32_t>(kIoSize), got)) {
    return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
  }
  stream.next_in = block.get();
  stream.avail_in = got;
  lastGot = got;
  if (totalIn == 0 && got >= 2) level = levelOfZlibHeader(block[1]);
  return true;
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

bool CInflateDecoder::checkSplicePoint(bool& failed) {
  failed = false;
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
      if (!refill()) {
        failed = true;
        return false;
      }
      // A stream cut here fails in the next inflate call, as one cut
      // anywhere else does.
      if (stream.avail_in == 0) return false;
    }
    splicePoint.shared = stream.next_in[0];
  }
  spliced = true;
  return true;
}

bool CInflateDecoder::edited(const unsigned char* original, uint32_t count, const unsigned char* edited,
                             uint32_t editedCount) {
  armed = true;
  target = spliceTarget(original, count, edited, editedCount);
  bool failed = false;
  checkSplicePoint(failed);
  return !failed;
}

bool CInflateDecoder::mayHandOver() const {
  return !armed && !fastTried && (stream.data_type & 0xC0) == 0x80 && totalOut >= kDeflateWindow;
}

bool CInflateDecoder::readOnFast(unsigned char* chunk, uint32_t capacity, uint32_t& filled, bool& finished,
                                 bool& done) {
  if (!nextFast(chunk, capacity, filled, finished)) return false;
  done = fastActive || finished;
  return done || passOverRedone();
}

bool CInflateDecoder::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  uint32_t filled = 0;
  bool done = false;
  if (fastActive) {
    if (!readOnFast(chunk, capacity, filled, finished, done)) return false;
    if (done) {
      count = filled;
      return true;
    }
  }
  stream.next_out = chunk + filled;
  stream.avail_out = capacity - filled;
  for (;;) {
    if (stream.avail_in == 0 && !refill()) return false;
    const int result = inflateStep();
    // Z_BUF_ERROR (the input ended early) and Z_NEED_DICT are failures too.
    if (result != Z_OK && result != Z_STREAM_END) return failWithZlibText(BodyFailure::What::Inflate, result);
    // Done when inflate says so; bytes after the stream are never read.
    if (result == Z_STREAM_END) {
      finished = true;
      break;
    }
    bool failed = false;
    const bool atPoint = checkSplicePoint(failed);
    if (failed) return false;
    if (atPoint || stream.avail_out == 0) break;
    if (mayHandOver() && handOver()) {
      filled = capacity - stream.avail_out;
      if (!readOnFast(chunk, capacity, filled, finished, done)) return false;
      if (done) {
        count = filled;
        return true;
      }
      stream.next_out = chunk + filled;
      stream.avail_out = capacity - filled;
    }
  }
  count = capacity - stream.avail_out;
  return true;
}

bool CInflateDecoder::nextBlock(RestBlock& block, bool& ended) {
  // What was read goes out before what comes of reading on, a failure too.
  while (!queue.take(block)) {
    if (restFailed) return false;
    if (restPhase == RestPhase::Done) {
      block = RestBlock();
      block.adler = adler;
      ended = true;
      return true;
    }
    if (!readRestOn()) restFailed = true;
  }
  block.adler = restPhase == RestPhase::Done   ? adler
                : restPhase == RestPhase::Fast ? fast->adler()
                                               : static_cast<uint32_t>(stream.adler);
  return true;
}

bool CInflateDecoder::readRestOn() {
  switch (restPhase) {
    case RestPhase::Begin:
      // The second inflater reads the rest where there is one; zlib reads
      // it where there is none, or again where it stopped, passing over
      // what was handed on already.
      restBefore = totalOut;
      if (!beginFastRest()) beginZlibRest(0);
      return true;
    case RestPhase::Fast: return fastRestStep();
    case RestPhase::Zlib: return zlibRestStep();
    case RestPhase::Done: break;
  }
  return true;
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

bool CInflateDecoder::zlibRestStep() {
  const uint32_t capacity = static_cast<uint32_t>(kIoSize);
  if (stream.avail_in == 0 && !refill()) return false;
  const unsigned char* const from = stream.next_in;
  stream.next_out = scratch.get();
  stream.avail_out = capacity;
  // Nothing decoded is kept, so inflate runs without stopping at the
  // blocks.
  const int result = inflate(&stream, Z_NO_FLUSH);
  if (result != Z_OK && result != Z_STREAM_END) return failWithZlibText(BodyFailure::What::Inflate, result);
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
  return true;
}

bool CInflateDecoder::shutdown() {
  live = false;
  if (inflateEnd(&stream) != Z_OK) return failWithZlibText(BodyFailure::What::InflateEnd);
  return true;
}
