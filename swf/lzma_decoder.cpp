#include "swf/lzma_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "LzmaDec.h"
#include "platform/system_error.h"
#include "swf/io_size.h"

namespace {

void* allocate(void*, size_t size) { return std::malloc(size); }
void release(void*, void* address) { std::free(address); }
ISzAlloc sdkAlloc = {allocate, release};

// The ring the decoder begins with; it doubles up to the dictionary's size.
const size_t kFirstDictionary = 1u << 20;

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

bool CLzmaDecoder::setup() {
  bool whole = false;
  if (!readLzmaHeader(input, header, whole)) {
    return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
  }
  if (!whole) return failLzma(LzmaFault::EndsEarly);
  // FileLength counts the 8 header bytes of the uncompressed movie.
  if (fileLength < kHeaderSize) return failLzma(LzmaFault::LengthDiffers);
  std::unique_ptr<State> made(new State());
  const SRes probs = LzmaDec_AllocateProbs(&made->decoder, header.properties, kLzmaPropertiesSize, &sdkAlloc);
  if (probs == SZ_ERROR_MEM) throw std::bad_alloc();
  if (probs != SZ_OK) return failLzma(LzmaFault::Properties);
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
  return true;
}

bool CLzmaDecoder::refill() {
  State& s = *state;
  const uint64_t left = header.compressedLength - s.fed;
  if (left == 0 || s.fileEnded) {
    // The data the header counts is all read. More bytes in the file mean
    // that the count is wrong; none, that the file is cut.
    if (s.fileEnded) return failLzma(LzmaFault::EndsEarly);
    const int more = std::fgetc(input);
    if (more == EOF && std::ferror(input)) {
      return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
    }
    return failLzma(more == EOF ? LzmaFault::EndsEarly : LzmaFault::CompressedLength);
  }
  uint32_t got = 0;
  const uint32_t wanted = static_cast<uint32_t>(std::min<uint64_t>(left, sizeof s.in));
  if (!readBlock(input, s.in, wanted, got)) {
    return fail(BodyFailure::What::Read, std::string(), platform::lastSystemError().code);
  }
  if (got < wanted) s.fileEnded = true;
  if (got == 0) return failLzma(LzmaFault::EndsEarly);
  s.inPos = 0;
  s.inCount = got;
  s.fed += got;
  return true;
}

bool CLzmaDecoder::checkEnd() {
  State& s = *state;
  // Data without an end marker that goes on past the body's length holds
  // more than FileLength counts; with a marker, the count is wrong.
  if (s.consumed != header.compressedLength) {
    return failLzma(!marker && s.consumed < header.compressedLength ? LzmaFault::LengthDiffers
                                                                    : LzmaFault::CompressedLength);
  }
  s.done = true;
  return true;
}

bool CLzmaDecoder::next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) {
  count = 0;
  finished = false;
  if (!state) return failLzma(LzmaFault::Damaged);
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
      return failLzma(s.decoded == s.bodyLength ? LzmaFault::LengthDiffers : LzmaFault::Damaged);
    }
    if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
      if (s.decoded != s.bodyLength) return failLzma(LzmaFault::LengthDiffers);
      marker = true;
      if (!checkEnd()) return false;
    } else if (s.decoded == s.bodyLength && status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) {
      marker = false;
      if (!checkEnd()) return false;
    } else if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
      if (!refill()) return false;
    }
  }
  finished = s.done;
  return true;
}

bool CLzmaDecoder::shutdown() {
  state.reset();
  return true;
}
