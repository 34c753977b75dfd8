// CInflateDecoder's hand-over to the second inflater (see inflate_decoder.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "swf/inflate_decoder.h"
#include "platform/system_error.h"

bool CInflateDecoder::handOver() {
  fastTried = true;
  if (!seekable) return false;
  // The second inflater is only a matter of speed: without the memory for
  // it, zlib reads on.
  try {
    fast = CFastInflater::make();
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!fast) return false;
  // Where zlib's block was read from: going back, it is read again from
  // there, so that zlib's reading falls as it would have without the hand-over.
  const long at = std::ftell(input);
  if (at < 0 || static_cast<uint64_t>(at) < lastGot) return false;
  blockAt = at - static_cast<long>(lastGot);
  blockOffset = static_cast<uint32_t>(stream.next_in - block.get());
  blockGot = lastGot;
  handOverIn = totalIn;
  unsigned char window[kDeflateWindow];
  uInt windowLength = 0;
  if (inflateGetDictionary(&stream, window, &windowLength) != Z_OK) return false;
  // ISA-L holds distances to the window it is given: it must be all that
  // zlib reaches back to.
  if (windowLength < kDeflateWindow) return false;
  // The bits of the last byte taken that zlib has not used are its top ones.
  const int unused = stream.data_type & 7;
  const uint32_t pending = unused != 0 ? static_cast<uint32_t>(lastTaken) >> (8 - unused) : 0;
  fast->begin(window, windowLength, pending, unused, static_cast<uint32_t>(stream.adler));
  fastActive = true;
  redo = 0;
  return true;
}

Result<> CInflateDecoder::backToZlib() {
  fastActive = false;
  fast.reset();
  totalIn = handOverIn;
  if (std::fseek(input, blockAt, SEEK_SET) != 0) return readFailure(platform::lastSystemError().code);
  const Result<> read = refill();
  if (!read) return read;
  // The file no longer holds what was read: it cannot be judged again.
  if (lastGot != blockGot) return readFailure(0);
  stream.next_in = block.get() + blockOffset;
  stream.avail_in = lastGot - blockOffset;
  return succeeded();
}

Result<> CInflateDecoder::passOverRedone() {
  if (!scratch) scratch.reset(new unsigned char[kIoSize]);
  while (redo > 0) {
    if (stream.avail_in == 0) {
      const Result<> read = refill();
      if (!read) return read;
    }
    stream.next_out = scratch.get();
    stream.avail_out = static_cast<uInt>(std::min<uint64_t>(redo, kIoSize));
    const uInt wanted = stream.avail_out;
    const int result = inflateStep();
    if (result != Z_OK && result != Z_STREAM_END) return zlibReport(MessageId::InflateFailed, result);
    redo -= wanted - stream.avail_out;
    // Where zlib ends sooner than the second inflater, the body ends here.
    if (result == Z_STREAM_END && redo > 0) return zlibReport(MessageId::InflateFailed);
  }
  return succeeded();
}

Result<> CInflateDecoder::nextFast(unsigned char* chunk, uint32_t capacity, Chunk& filled) {
  bool stopped = false;
  while (!stopped && filled.count < capacity) {
    if (stream.avail_in == 0) {
      const Result<> read = refill();
      if (!read) return read;
      // Cut short: zlib says how.
      if (stream.avail_in == 0) {
        stopped = true;
        break;
      }
    }
    const CFastInflater::Step step =
        fast->step(stream.next_in, stream.avail_in, chunk + filled.count, capacity - filled.count);
    const CFastInflater::Status status = step.status;
    const uint32_t used = step.used;
    const uint32_t produced = step.produced;
    stream.next_in += used;
    stream.avail_in -= used;
    totalIn += used;
    filled.count += produced;
    totalOut += produced;
    redo += produced;
    if (status == CFastInflater::Status::End) {
      filled.finished = true;
      fastActive = false;
      return succeeded();
    }
    if (status == CFastInflater::Status::Anomaly) stopped = true;
  }
  if (!stopped) return succeeded();
  // Zlib reads again from where the second inflater began, and passes over
  // what it handed on: those bytes stay in the chunks where they are.
  totalOut -= redo;
  return backToZlib();
}

bool CInflateDecoder::beginFastRest() {
  if (!handOver()) return false;
  if (!scratch) scratch.reset(new unsigned char[kIoSize]);
  // Skips 1 when the shared byte is still to come: the join holds it.
  laggingCopy.emplace(queue, splicePoint.bit / 8 + 1 - totalIn);
  fastBlockFrom = stream.next_in;
  fastBlockUsed = 0;
  fastBlockDecoded = 0;
  restCounted = 0;
  restPhase = RestPhase::Fast;
  return true;
}

void CInflateDecoder::passFastBlock() {
  // A block of input goes on, with the count of what it decoded to, only
  // once it is read whole: where the stream turns out damaged, what went
  // on is then no more than zlib hands on before it fails, and what zlib
  // hands on when it reads again follows it as without the hand-over.
  while (fastBlockDecoded != 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(fastBlockDecoded, UINT32_MAX));
    queue.count(piece);
    restCounted += piece;
    fastBlockDecoded -= piece;
  }
  laggingCopy->take(fastBlockFrom, fastBlockUsed);
  fastBlockUsed = 0;
}

Result<> CInflateDecoder::fastRestStep() {
  bool stopped = false;
  if (stream.avail_in == 0) {
    passFastBlock();
    const Result<> read = refill();
    if (!read) return read;
    fastBlockFrom = stream.next_in;
    stopped = stream.avail_in == 0;
  }
  if (!stopped) {
    const uint32_t capacity = static_cast<uint32_t>(kIoSize);
    const CFastInflater::Step step = fast->step(stream.next_in, stream.avail_in, scratch.get(), capacity);
    const CFastInflater::Status status = step.status;
    const uint32_t used = step.used;
    const uint32_t produced = step.produced;
    stream.next_in += used;
    stream.avail_in -= used;
    fastBlockUsed += used;
    fastBlockDecoded += produced;
    if (produced != 0 && restWatch != nullptr) restWatch->take(scratch.get(), produced);
    if (status == CFastInflater::Status::End) {
      passFastBlock();
      laggingCopy->finish(fast->deflateLength());
      totalIn = handOverIn + fast->deflateLength() + 4;
      totalOut = restBefore + restCounted;
      adler = fast->adler();
      decodedAfter = restCounted;
      fastActive = false;
      restPhase = RestPhase::Done;
      return succeeded();
    }
    stopped = status == CFastInflater::Status::Anomaly;
  }
  if (!stopped) return succeeded();
  // Zlib reads again from where the second inflater began, passing over
  // what was counted already.
  const uint64_t copied = laggingCopy->passed();
  const Result<> back = backToZlib();
  if (!back) return back;
  beginZlibRest(copied);
  return succeeded();
}
