#include "driver/conversion_pass.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/file_attributes.h"
#include "driver/inflate_decoder.h"
#include "messages/messages.h"
#include "swfout/stream_exception.h"

namespace {

const uint32_t kChunkSize = 1024;
// The stdio buffer of the input file.
const size_t kInputBufferSize = 64 * 1024;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;
// An input opened by the caller stays the caller's.
struct NoCloser {
  void operator()(FILE*) const {}
};

bool isMovieSignature(const unsigned char* signature, size_t length) {
  return length == 3 && (std::memcmp(signature, "FWS", 3) == 0 || std::memcmp(signature, "CWS", 3) == 0 ||
                         std::memcmp(signature, "ZWS", 3) == 0);
}

bool passesVersionGate(uint8_t version, bool revert) { return revert ? version >= 9 : version < 9; }

}  // namespace

PassOutcome runConversionPass(const std::string& inputPath, const std::string& outputPath,
                              bool revert, std::unique_ptr<CSwfOutStream>& stream,
                              FILE* openedInput, FILE* openedOutput) {
  InputFile output(openedOutput);
  // Declared first so that it outlives the FILE that reads through it.
  std::unique_ptr<char[]> inputBuffer(new (std::nothrow) char[kInputBufferSize]);
  InputFile ownInput(openedInput == nullptr ? std::fopen(inputPath.c_str(), "rb") : nullptr);
  std::unique_ptr<FILE, NoCloser> input(openedInput != nullptr ? openedInput : ownInput.get());
  if (!input) {
    std::fprintf(stderr, msg::kInputNotOpened, inputPath.c_str());
    return PassOutcome::Failed;
  }
  // A large buffer makes one read call of many chunks; without the memory
  // the file keeps the C runtime's own buffer.
  // A caller's input outlives this buffer, so it keeps its own.
  if (inputBuffer && ownInput) std::setvbuf(input.get(), inputBuffer.get(), _IOFBF, kInputBufferSize);

  // The header. A file too short to hold it counts as uncompressed, Version 0.
  unsigned char signature[3];
  const size_t signatureLength = std::fread(signature, 1, 3, input.get());
  const bool compressed = signatureLength == 3 && std::memcmp(signature, "CWS", 3) == 0;
  const bool lzma = signatureLength == 3 && std::memcmp(signature, "ZWS", 3) == 0;
  uint8_t inputVersion = 0;
  if (signatureLength == 3) std::fread(&inputVersion, 1, 1, input.get());
  // A directory opens on POSIX but cannot be read.
  if (std::ferror(input.get())) {
    std::fprintf(stderr, msg::kInputNotOpened, inputPath.c_str());
    return PassOutcome::Failed;
  }
  // Anything else (an archive, a picture, a text) is not written over.
  if (!isMovieSignature(signature, signatureLength)) {
    std::fprintf(stderr, msg::kNotSwf, inputPath.c_str());
    return PassOutcome::Failed;
  }
  if (!passesVersionGate(inputVersion, revert)) return PassOutcome::Refused;

  // The input's FileLength is skipped: the body is read to the end of the file.
  unsigned char inputLength[4];
  std::fread(inputLength, 1, 4, input.get());
  if (lzma) {
    std::fprintf(stderr, "%s", msg::kLzmaNotSupported);
    return PassOutcome::Failed;
  }

  unsigned char chunk[kChunkSize];
  CInflateDecoder decoder(input.get(), chunk, inputPath);
  if (compressed && !decoder.setup()) return PassOutcome::Failed;

  stream.reset(new CSwfOutStream());
  try {
    if (output) {
      stream->initialize(output.release(), revert ? 8 : 9, compressed);
    } else {
      stream->initialize(outputPath.c_str(), revert ? 8 : 9, compressed);
    }
  } catch (const CStreamException& e) {
    std::printf(msg::kInitializeFailed, e.getMessage());
    return PassOutcome::Failed;
  }

  bool firstChunk = true;
  bool finished = false;
  while (!finished) {
    uint32_t count = 0;
    if (compressed) {
      if (!decoder.next(count, finished)) return PassOutcome::Failed;
    } else {
      count = static_cast<uint32_t>(std::fread(chunk, 1, kChunkSize, input.get()));
      // A read error must not pass for the end of the file.
      if (std::ferror(input.get())) {
        std::fprintf(stderr, msg::kInputReadFailed, inputPath.c_str());
        return PassOutcome::Failed;
      }
      finished = count < kChunkSize;
    }
    if (firstChunk) {
      editFileAttributes(chunk, count, revert);
      firstChunk = false;
    }
    // The last chunk goes to write even when it holds 0 bytes.
    try {
      stream->write(chunk, count);
    } catch (const CStreamException& e) {
      std::printf(msg::kWriteFailed, e.getMessage());
      return PassOutcome::Failed;
    }
  }
  if (compressed && !decoder.shutdown()) return PassOutcome::Failed;

  PassOutcome outcome = PassOutcome::Finished;
  try {
    stream->terminate();
  } catch (const CStreamException& e) {
    std::printf(msg::kTerminateFailed, e.getMessage());
    outcome = PassOutcome::TerminateFailed;
  }
  ownInput.reset();
  return outcome;
}
