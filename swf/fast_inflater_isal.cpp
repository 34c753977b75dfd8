#include <isa-l/igzip_lib.h>

#include <cstdlib>
#include <cstring>

#include "swf/fast_inflater.h"

namespace {

const uint32_t kTrailer = 4;
// The bytes taken last, kept for the trailer: ISA-L holds at most 64 bits
// it has taken but not yet decoded.
const uint32_t kKept = 16;

/// ISA-L's inflate on raw deflate data, with the Adler-32 summed here and
/// the trailer read here, so that its end is known to the byte.
class CIsalInflater : public CFastInflater {
 public:
  CIsalInflater() : state(new inflate_state()) {}

  void begin(const unsigned char* window, uint32_t windowLength, uint32_t pending, int pendingCount,
             uint32_t adler) override {
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    if (windowLength != 0) isal_inflate_set_dict(state.get(), const_cast<uint8_t*>(window), windowLength);
    state->read_in = pending;
    state->read_in_length = pendingCount;
    sum = adler;
    taken = 0;
    trailerFrom = 0;
    inTrailer = false;
    trailerCount = 0;
  }

  Status step(const unsigned char* in, uint32_t length, uint32_t& used, unsigned char* out, uint32_t capacity,
              uint32_t& produced) override {
    used = 0;
    produced = 0;
    if (inTrailer) return takeTrailer(in, length, used);
    state->next_in = const_cast<uint8_t*>(in);
    state->avail_in = length;
    state->next_out = out;
    state->avail_out = capacity;
    const int result = isal_inflate(state.get());
    used = length - state->avail_in;
    produced = capacity - state->avail_out;
    keep(in, used);
    taken += used;
    if (produced != 0) sum = isal_adler32(sum, out, produced);
    if (result != ISAL_DECOMP_OK) return Status::Anomaly;
    if (state->block_state != ISAL_BLOCK_FINISH) {
      // Neither input nor output left to work on, and not at the end: a
      // state this reading cannot account for.
      if (state->avail_in != 0 && state->avail_out != 0) return Status::Anomaly;
      return Status::More;
    }
    // The last block ended. What ISA-L took beyond it is whole bytes past
    // the padding of the last byte: the trailer begins there.
    if (state->tmp_in_size != 0 || state->read_in_length < 0) return Status::Anomaly;
    const uint64_t unread = static_cast<uint64_t>(state->read_in_length) / 8;
    if (unread > kKept - kTrailer || unread > taken) return Status::Anomaly;
    trailerFrom = taken - unread;
    inTrailer = true;
    // The trailer bytes taken already, then those still at `in`.
    const uint32_t already = static_cast<uint32_t>(unread < kTrailer ? unread : kTrailer);
    for (uint32_t i = 0; i < already; ++i) trailer[trailerCount++] = keptByte(trailerFrom + i);
    if (trailerCount == kTrailer) {
      // The stream ended inside what was taken: the bytes after it are not its own.
      const uint64_t end = trailerFrom + kTrailer;
      const uint64_t stepStart = taken - used;
      used = end > stepStart ? static_cast<uint32_t>(end - stepStart) : 0;
      return checkTrailer();
    }
    uint32_t more = 0;
    const Status status = takeTrailer(in + used, length - used, more);
    used += more;
    return status;
  }

  uint32_t adler() const override { return sum; }
  uint64_t deflateLength() const override { return trailerFrom; }

 private:
  void keep(const unsigned char* in, uint32_t count) {
    for (uint32_t i = count > kKept ? count - kKept : 0; i < count; ++i) kept[(taken + i) % kKept] = in[i];
  }
  unsigned char keptByte(uint64_t at) const { return kept[at % kKept]; }

  Status takeTrailer(const unsigned char* in, uint32_t length, uint32_t& used) {
    used = 0;
    while (trailerCount < kTrailer && used < length) trailer[trailerCount++] = in[used++];
    if (trailerCount < kTrailer) return length == 0 ? Status::Anomaly : Status::More;
    return checkTrailer();
  }

  Status checkTrailer() const {
    const uint32_t expected = (static_cast<uint32_t>(trailer[0]) << 24) | (static_cast<uint32_t>(trailer[1]) << 16) |
                              (static_cast<uint32_t>(trailer[2]) << 8) | trailer[3];
    return expected == sum ? Status::End : Status::Anomaly;
  }

  std::unique_ptr<inflate_state> state;  // large: over 64 KiB of buffers
  uint32_t sum = 1;
  uint64_t taken = 0;  // input bytes ISA-L took since begin
  unsigned char kept[kKept] = {};
  uint64_t trailerFrom = 0;
  bool inTrailer = false;
  unsigned char trailer[kTrailer] = {};
  uint32_t trailerCount = 0;
};

}  // namespace

std::unique_ptr<CFastInflater> CFastInflater::make() {
  // The tests compare both inflaters on one build.
  const char* choice = std::getenv("QUILLORN_INFLATER");
  if (choice != nullptr && std::strcmp(choice, "zlib") == 0) return nullptr;
  return std::unique_ptr<CFastInflater>(new CIsalInflater());
}
