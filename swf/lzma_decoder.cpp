#include "swf/lzma_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "LzmaDec.h"
#include "messages/messages.h"
#include "platform/system_error.h"
#include "swf/io_size.h"

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc sdkAlloc = {allocate, release};

// The ring the decoder begins with; it doubles up to the dictionary's size.
const size_t kFirstDictionary = 1u << 20;

// An LZMA body that does not decode, and `reason` why. The input's name is
// its reader's to fill.
Report lzmaFailure(const char* reason) {
  Report report{MessageId::LzmaFailed, std::string()};
  report.reason = reason;
  return report;
}

}  // namespace

struct CLzmaDecoder::State {
  CLzmaDec decoder;
  std::unique_ptr<unsigned char[]> dictionary;
  size_t dictionarySize = 0;  // as made so far
  size_t dictionaryLimit = 0;  // the most it is made: the properties', or the body's length
  unsigned char in[kIoSize];
  size_t inPos = 0;
  size_t inCount = 0;
  uint64_t bodyLength = 0;
  uint64_t decoded = 0;
  uint64_t fed = 0;       // LZMA data bytes read from the file
  uint64_t consumed = 0;  // of them, taken by the decoder
  bool fileEnded = false;
  bool done = false;

  State() { LzmaDec_Construct(&decoder); }
  ~State() { LzmaDec_FreeProbs(&decoder, &sdkAlloc); }
};

CLzmaDecoder::CLzmaDecoder(std::FILE* input, uint32_t fileLength) : input(input), fileLength(fileLength) {}

CLzmaDecoder::~CLzmaDecoder() = default;

Result<> CLzmaDecoder::setup() {
  const Result<std::optional<LzmaHeader>> read = readLzmaHeader(input);
  if (!read) return read.report();
  if (!*read) return lzmaFailure(msg::kLzmaReasonEndsEarly);
  header = **read;
  // FileLength counts the 8 header bytes of the uncompressed movie.
  if (fileLength < kHeaderSize) return lzmaFailure(msg::kLzmaReasonLength);
  std::unique_ptr<State> made(new State());
  const SRes probs = LzmaDec_AllocateProbs(&made->decoder, header.properties, kLzmaPropertiesSize, &sdkAlloc);
  if (probs == SZ_ERROR_MEM) throw std::bad_alloc();
  if (probs != SZ_OK) return lzmaFailure(msg::kLzmaReasonProperties);
  made->bodyLength = fileLength - kHeaderSize;
  // The decoder writes into a ring of its own; one the length of the body
  // holds every byte a match can reach. It grows with what is decoded, so
  // that a header that claims much makes nothing large before the data
  // shows it.
  made->dictionaryLimit = static_cast<size_t>(
      std::max<uint64_t>(1, std::min<uint64_t>(made->decoder.prop.dicSize, made->bodyLength)));
  made->dictionarySize = std::min(made->dictionaryLimit, kFirstDictionary);
  made->dictionary.reset(new unsigned char[made->dictionarySize]);
  made->decoder.dic = made->dictionary.get();
  made->decoder.dicBufSize = made->dictionarySize;
  LzmaDec_Init(&made->decoder);
  state = std::move(made);
  return succeeded();
}

Result<> CLzmaDecoder::refill() {
  State& s = *state;
  const uint64_t left = header.compressedLength - s.fed;
  if (left == 0 || s.fileEnded) {
    // The data the header counts is all read. More bytes in the file mean
    // that the count is wrong; none, that the file is cut.
    if (s.fileEnded) return lzmaFailure(msg::kLzmaReasonEndsEarly);
    const int more = std::fgetc(input);
    if (more == EOF && std::ferror(input)) {
      return readFailure(platform::lastSystemError().code);
    }
    return lzmaFailure(more == EOF ? msg::kLzmaReasonEndsEarly : msg::kLzmaReasonCompressedLength);
  }
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(left, sizeof s.in));
  const Result<uint32_t> read = readBlock(input, s.in, wanted);
  if (!read) return read.report();
  const uint32_t got = *read;
  if (got < wanted) s.fileEnded = true;
  if (got == 0) return lzmaFailure(msg::kLzmaReasonEndsEarly);
  s.inPos = 0;
  s.inCount = got;
  s.fed += got;
  return succeeded();
}

Result<> CLzmaDecoder::checkEnd() {
  State& s = *state;
  // Data without an end marker that goes on past the body's length holds
  // more than FileLength counts; with a marker, the count is wrong.
  if (s.consumed != header.compressedLength) {
    return lzmaFailure(!marker && s.consumed < header.compressedLength ? msg::kLzmaReasonLength
                                                                    : msg::kLzmaReasonCompressedLength);
  }
  s.done = true;
  return succeeded();
}

Result<Chunk> CLzmaDecoder::next(unsigned char* chunk, uint32_t capacity) {
  uint32_t count = 0;
  if (!state) return lzmaFailure(msg::kLzmaReasonDamaged);
  State& s = *state;
  // At the body's end the loop goes on with no room, to read what follows:
  // the end marker, or the end of the data.
  while (!s.done && (count < capacity || s.decoded == s.bodyLength)) {
    CLzmaDec& d = s.decoder;
    if (d.dicPos == s.dictionarySize) {
      // Until the ring is made whole it has never wrapped: its bytes lie
      // from its start, and a larger copy of them goes on where it stood.
      if (s.dictionarySize < s.dictionaryLimit) {
        const size_t grown = s.dictionarySize <= s.dictionaryLimit / 2 ? s.dictionarySize * 2 : s.dictionaryLimit;
        std::unique_ptr<unsigned char[]> larger(new unsigned char[grown]);
        std::memcpy(larger.get(), s.dictionary.get(), s.dictionarySize);
        s.dictionary = std::move(larger);
        s.dictionarySize = grown;
        d.dic = s.dictionary.get();
        d.dicBufSize = grown;
      } else {
        d.dicPos = 0;
      }
    }
    const uint64_t left = s.bodyLength - s.decoded;
    const size_t room = static_cast<size_t>(
        std::min<uint64_t>({s.dictionarySize - d.dicPos, capacity - count, left}));
    const size_t from = d.dicPos;
    SizeT inLength = s.inCount - s.inPos;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToDic(&d, from + room, s.in + s.inPos, &inLength,
                                            room == left ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
    s.inPos += inLength;
    s.consumed += inLength;
    const size_t got = d.dicPos - from;
    std::memcpy(chunk + count, s.dictionary.get() + from, got);
    count += static_cast<uint32_t>(got);
    s.decoded += got;
    if (result != SZ_OK) {
      // Past the body's length the data goes on with more than an end
      // marker: it holds more than FileLength counts.
      return lzmaFailure(s.decoded == s.bodyLength ? msg::kLzmaReasonLength : msg::kLzmaReasonDamaged);
    }
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
      if (s.decoded != s.bodyLength) return lzmaFailure(msg::kLzmaReasonLength);
      marker = true;
      const Result<> ended = checkEnd();
      if (!ended) return ended.report();
    } else if (s.decoded == s.bodyLength && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) {
      marker = false;
      const Result<> ended = checkEnd();
      if (!ended) return ended.report();
    } else if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
      const Result<> read = refill();
      if (!read) return read.report();
    }
  }
  return Chunk{count, s.done};
}

Result<> CLzmaDecoder::shutdown() {
  state.reset();
  return succeeded();
}
