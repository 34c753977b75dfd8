#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/shared_library.h"
#include "swf/block_header.h"
#include "swf/fast_inflater.h"

namespace {

/// ISA-L's functions that the inflater calls, from the library the build
/// was made against (QUILLORN_ISAL_SONAME), loaded at the first stream that
/// gets this far: a run that inflates nothing never maps it, and where it
/// is missing zlib reads every stream alone.
struct IsalFunctions {
  decltype(&isal_inflate_init) inflateInit = nullptr;
  decltype(&isal_inflate_set_dict) inflateSetDict = nullptr;
  decltype(&isal_inflate) inflate = nullptr;
  decltype(&isal_adler32) adler32 = nullptr;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(platform::librarySymbol(library, name));
  return function != nullptr;
}

/// @returns the functions, or null where the library or one of them is
/// missing. Looked for once.
const IsalFunctions* loadedIsal() {
  static const IsalFunctions* const loaded = [] () -> const IsalFunctions* {
    void* const library = platform::loadLibrary(QUILLORN_ISAL_SONAME);
    if (library == nullptr) return nullptr;
    static IsalFunctions functions;
    const bool whole = find(library, "isal_inflate_init", functions.inflateInit) &&
                       find(library, "isal_inflate_set_dict", functions.inflateSetDict) &&
                       find(library, "isal_inflate", functions.inflate) &&
                       find(library, "isal_adler32", functions.adler32);
    return whole ? &functions : nullptr;
  }();
  return loaded;
}

const uint32_t kTrailer = 4;
// The bytes taken last, kept for the trailer: ISA-L holds at most 64 bits
// it has taken but not yet decoded.
const uint32_t kKept = 16;
const uint32_t kWindow = 32768;
// Room for the bytes of a block header that is not yet whole: the longest
// dynamic header takes under 600.
const uint32_t kHeadRoom = 1024;

/// ISA-L's inflate on raw deflate data, with the Adler-32 summed here and
/// the trailer read here, so that its end is known to the byte.
///
/// ISA-L is laxer than zlib about block headers (it takes incomplete codes,
/// for one), so it is given one block at a time, each only once its header
/// has been read here with zlib's rules: the header's BFINAL bit is set in
/// ISA-L's bit buffer before ISA-L reads it, so that ISA-L stops at the
/// block's end, and the next header is read here before ISA-L goes on from
/// the same bit with the window set again. Past the headers, ISA-L rejects
/// what zlib rejects: codes that the header does not give, the reserved
/// length and distance codes of a fixed block, distances farther back than
/// its window (which is zlib's whole 32 KiB window: the hand-over comes
/// only after that much).
class CIsalInflater : public CFastInflater {
 public:
  explicit CIsalInflater(const IsalFunctions& isal) : isal(isal), state(new inflate_state()), history(new unsigned char[kWindow]),
                    joined(new unsigned char[kWindow]) {}

  void begin(const unsigned char* window, uint32_t windowLength, uint32_t pending, int pendingCount,
             uint32_t adler) override {
    isal.inflateInit(state.get());
    state->crc_flag = ISAL_DEFLATE;
    historyLength = 0;
    remember(window, windowLength);
    if (windowLength != 0) isal.inflateSetDict(state.get(), const_cast<uint8_t*>(window), windowLength);
    state->read_in = pending;
    state->read_in_length = pendingCount;
    sum = adler;
    fed = 0;
    received = 0;
    headFrom = 0;
    headLength = 0;
    inBlock = false;
    lastBlock = false;
    trailerFrom = 0;
    inTrailer = false;
    trailerCount = 0;
  }

  Step step(const unsigned char* in, uint32_t length, unsigned char* out, uint32_t capacity) override {
    Step done;
    done.status = inTrailer ? takeTrailer(in, length, done.used)
                            : decode(in, length, done.used, out, capacity, done.produced);
    remember(out, done.produced);
    received += done.used;
    return done;
  }

  uint32_t adler() const override { return sum; }
  uint64_t deflateLength() const override { return trailerFrom; }

 private:
  Status decode(const unsigned char* in, uint32_t length, uint32_t& used, unsigned char* out, uint32_t capacity,
                uint32_t& produced) {
    for (;;) {
      if (!inBlock) {
        const Status status = nextHeader(in, length, used);
        if (status != Status::End) return status;
      }
      // The header's bytes held here go first, then those at `in`.
      const bool fromHead = headFrom < headLength;
      const unsigned char* from = fromHead ? head + headFrom : in + used;
      const uint32_t available = fromHead ? headLength - headFrom : length - used;
      state->next_in = const_cast<uint8_t*>(from);
      state->avail_in = available;
      state->next_out = out + produced;
      state->avail_out = capacity - produced;
      const int result = isal.inflate(state.get());
      const uint32_t took = available - state->avail_in;
      const uint32_t made = capacity - produced - state->avail_out;
      keep(from, took);
      if (fromHead) {
        headFrom += took;
      } else {
        used += took;
      }
      if (made != 0) sum = isal.adler32(sum, out + produced, made);
      produced += made;
      if (result != ISAL_DECOMP_OK) return Status::Anomaly;
      if (state->block_state == ISAL_BLOCK_FINISH) {
        if (lastBlock) return atEnd(in, length, used);
        if (!nextBlock(out, produced)) return Status::Anomaly;
        continue;
      }
      // ISA-L stops only at the end of its input, of its output, or of the
      // block, which it takes for the last: anything else is a state this
      // reading cannot account for.
      if (state->block_state == ISAL_BLOCK_NEW_HDR) return Status::Anomaly;
      if (produced == capacity) return Status::More;
      if (state->avail_in != 0) return Status::Anomaly;
      // On from the held header bytes to those at `in`.
      if (fromHead && used < length) continue;
      return Status::More;
    }
  }

  /// Reads the next block's header from where ISA-L stands: End where it
  /// is sound and ISA-L may read the block; More where more bytes are
  /// needed (those there are are held); Anomaly where zlib must judge it.
  Status nextHeader(const unsigned char* in, uint32_t length, uint32_t& used) {
    // The header's first bit is held by ISA-L unless it has taken no bit of it.
    if (state->read_in_length == 0) {
      const unsigned char* first = nullptr;
      if (headFrom < headLength) {
        first = head + headFrom++;
      } else if (used < length) {
        first = in + used++;
      } else {
        return Status::More;
      }
      keep(first, 1);
      state->read_in = *first;
      state->read_in_length = 8;
    }
    if (state->read_in_length < 0 || state->read_in_length > 64 || state->tmp_in_size != 0) return Status::Anomaly;
    const HeaderBits bits = {state->read_in, state->read_in_length, head + headFrom, headLength - headFrom,
                             in + used, length - used};
    const BlockHeader read = readBlockHeader(bits);
    const HeaderVerdict verdict = read.verdict;
    if (verdict == HeaderVerdict::Unsound) return Status::Anomaly;
    if (verdict == HeaderVerdict::Short) {
      // Every byte there is belongs to the header: held until it is whole.
      if (headFrom != 0) {
        std::memmove(head, head + headFrom, headLength - headFrom);
        headLength -= headFrom;
        headFrom = 0;
      }
      if (length - used > kHeadRoom - headLength) return Status::Anomaly;
      std::memcpy(head + headLength, in + used, length - used);
      headLength += length - used;
      used = length;
      return Status::More;
    }
    lastBlock = read.final;
    // Marked last for ISA-L, which then stops at its end.
    state->read_in |= 1;
    inBlock = true;
    return Status::End;
  }

  /// After a block that is not the last: ISA-L stands where the next
  /// header begins, its window set again (at its end ISA-L keeps none).
  bool nextBlock(const unsigned char* out, uint32_t produced) {
    if (state->tmp_in_size != 0) return false;
    state->block_state = ISAL_BLOCK_NEW_HDR;
    inBlock = false;
    // The window is the last 32 KiB decoded: of those before this step and
    // of this step's.
    const unsigned char* window = out + produced - std::min(produced, kWindow);
    uint32_t windowLength = std::min(produced, kWindow);
    if (produced < kWindow && historyLength != 0) {
      const uint32_t older = std::min(historyLength, kWindow - produced);
      std::memcpy(joined.get(), history.get() + historyLength - older, older);
      std::memcpy(joined.get() + older, out, produced);
      window = joined.get();
      windowLength = older + produced;
    }
    return windowLength == 0 ||
           isal.inflateSetDict(state.get(), const_cast<uint8_t*>(window), windowLength) == ISAL_DECOMP_OK;
  }

  /// The last block ended. What ISA-L took beyond it is whole bytes past
  /// the padding of the last byte: the trailer begins there.
  Status atEnd(const unsigned char* in, uint32_t length, uint32_t& used) {
    if (state->tmp_in_size != 0 || state->read_in_length < 0 || headFrom != headLength) return Status::Anomaly;
    const uint64_t unread = static_cast<uint64_t>(state->read_in_length) / 8;
    if (unread > kKept - kTrailer || unread > fed) return Status::Anomaly;
    trailerFrom = fed - unread;
    inTrailer = true;
    // The trailer bytes taken already, then those still at `in`.
    const uint32_t already = static_cast<uint32_t>(unread < kTrailer ? unread : kTrailer);
    for (uint32_t i = 0; i < already; ++i) trailer[trailerCount++] = keptByte(trailerFrom + i);
    if (trailerCount == kTrailer) {
      // The stream ended inside what was taken: the bytes after it are not its own.
      const uint64_t end = trailerFrom + kTrailer;
      used = end > received ? static_cast<uint32_t>(end - received) : 0;
      return checkTrailer();
    }
    // The rest of the trailer comes with the next bytes.
    if (used == length) return Status::More;
    uint32_t more = 0;
    const Status status = takeTrailer(in + used, length - used, more);
    used += more;
    return status;
  }

  /// Bytes given to ISA-L, in order, each once.
  void keep(const unsigned char* from, uint32_t count) {
    for (uint32_t i = count > kKept ? count - kKept : 0; i < count; ++i) kept[(fed + i) % kKept] = from[i];
    fed += count;
  }
  unsigned char keptByte(uint64_t at) const { return kept[at % kKept]; }

  /// Keeps the last 32 KiB decoded, for the window of the next block.
  void remember(const unsigned char* bytes, uint32_t count) {
    if (count == 0) return;  // `bytes` may then be null, which memcpy refuses
    if (count >= kWindow) {
      std::memcpy(history.get(), bytes + count - kWindow, kWindow);
      historyLength = kWindow;
      return;
    }
    const uint32_t keepOld = std::min(historyLength, kWindow - count);
    std::memmove(history.get(), history.get() + historyLength - keepOld, keepOld);
    std::memcpy(history.get() + keepOld, bytes, count);
    historyLength = keepOld + count;
  }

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

  const IsalFunctions& isal;
  std::unique_ptr<inflate_state> state;  // large: over 64 KiB of buffers
  std::unique_ptr<unsigned char[]> history;  // the last historyLength bytes decoded before this step
  uint32_t historyLength = 0;
  std::unique_ptr<unsigned char[]> joined;  // a window put together from history and this step's
  uint32_t sum = 1;
  uint64_t fed = 0;       // input bytes given to ISA-L since begin
  uint64_t received = 0;  // input bytes taken from the caller since begin
  unsigned char kept[kKept] = {};
  // The bytes of a header not yet whole, taken but not yet given to ISA-L.
  unsigned char head[kHeadRoom] = {};
  uint32_t headFrom = 0;
  uint32_t headLength = 0;
  bool inBlock = false;    // ISA-L reads a block whose header was found sound
  bool lastBlock = false;  // and that block is the stream's last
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
  const IsalFunctions* const functions = loadedIsal();
  if (functions == nullptr) return nullptr;
  return std::unique_ptr<CFastInflater>(new CIsalInflater(*functions));
}
