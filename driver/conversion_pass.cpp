#include "driver/conversion_pass.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "driver/chunk_source.h"
#include "driver/file_attributes.h"
#include "driver/inflate_decoder.h"
#include "driver/input_header.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "swfout/chunk_size.h"
#include "swfout/stream_exception.h"

namespace {

// The stdio buffer of the input file.
const size_t kInputBufferSize = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

bool passesVersionGate(uint8_t version, bool revert) { return revert ? version >= 9 : version < 9; }

// The one edit of the first chunk: the flags byte, then, with /A, the tag
// put first. @returns the bytes to write after the chunk; `warn` is set
// when a conversion without /A leaves a first tag that players read as AVM1.
ChunkTail editFirstChunk(unsigned char* chunk, uint32_t count, const PassMode& mode, bool& warn) {
  editFileAttributes(chunk, count, mode.revert);
  if (mode.revert) return ChunkTail();
  const uint32_t rectLength = frameRectLength(chunk, count);
  if (mode.fileAttributesFirst) return putFileAttributesFirst(chunk, count, rectLength);
  warn = inspectFirstTag(chunk, count, rectLength) == FirstTag::Other;
  return ChunkTail();
}

PassOutcome fail(Report& failure, MessageId message, const std::string& detail = std::string()) {
  failure = Report{message, detail};
  return PassOutcome::Failed;
}

// A source reads a FILE it knows no name for: the input's path is added here.
PassOutcome failInSource(Report& failure, const CChunkSource& source, const std::string& inputName) {
  failure = source.failure();
  if (failure.message == MessageId::InputReadFailed) failure.detail = inputName;
  return PassOutcome::Failed;
}

}  // namespace

PassOutcome runConversionPass(const std::string& inputPath, const std::string& inputName,
                              const std::string& outputPath, const PassMode& mode,
                              std::unique_ptr<CSwfOutStream>& stream, Report& failure,
                              bool& firstTagNotFileAttributes, std::FILE* openedInput,
                              std::FILE* openedOutput, CEmptyFileGuard* guard) {
  const bool revert = mode.revert;
  firstTagNotFileAttributes = false;
  bool warn = false;  // said only for a finished output
  InputFile output(openedOutput);
  // Open. The buffer is declared first so that it outlives the FILE that
  // reads through it.
  std::unique_ptr<char[]> inputBuffer;
  InputFile ownInput(openedInput == nullptr ? std::fopen(inputPath.c_str(), "rb") : nullptr);
  std::FILE* const input = openedInput != nullptr ? openedInput : ownInput.get();
  if (input == nullptr) return fail(failure, MessageId::InputNotOpened, inputName);
  // A large buffer makes one read call of many chunks; without the memory
  // the file keeps the C runtime's own buffer. A caller's input outlives
  // this buffer, so it keeps its own. A small file is read through the C
  // runtime's buffer too: the larger one would cost more in fresh pages than
  // it saves in calls.
  uint64_t inputSize = 0;
  if (ownInput && (!platform::regularFileSize(input, inputSize) || inputSize > kInputBufferSize)) {
    inputBuffer.reset(new (std::nothrow) char[kInputBufferSize]);
    if (inputBuffer) std::setvbuf(input, inputBuffer.get(), _IOFBF, kInputBufferSize);
  }

  // Read the header, and gate. Anything that is no movie (an archive, a
  // picture, a text) is refused before anything is written.
  InputHeader header;
  if (!readInputHeader(input, header)) return fail(failure, MessageId::InputNotOpened, inputName);
  if (header.kind == InputKind::NotMovie) return fail(failure, MessageId::NotSwf, inputName);
  if (!passesVersionGate(header.version, revert)) return PassOutcome::Refused;
  if (header.kind == InputKind::Lzma) return fail(failure, MessageId::LzmaNotSupported);

  // Choose the source; the output keeps the input's kind.
  const bool compressed = header.kind == InputKind::Zlib;
  unsigned char chunk[kChunkSize];
  CPlainSource plain(input, chunk);
  CInflateDecoder inflater(input, chunk);
  CChunkSource& source = compressed ? static_cast<CChunkSource&>(inflater) : plain;
  if (!source.setup()) return failInSource(failure, source, inputName);

  // The output is opened here, only now, so that the guard knows the one
  // file this run made or emptied.
  if (!output) {
    platform::FileState created;
    output.reset(platform::createOutputFile(outputPath, created));
    if (!output) return fail(failure, MessageId::InitializeFailed, msg::kStreamOpenFailed);
    if (guard != nullptr) guard->watch(created);
  }
  stream.reset(new CSwfOutStream());
  try {
    stream->initialize(output.release(), revert ? 8 : 9, compressed);
  } catch (const CStreamException& e) {
    return fail(failure, MessageId::InitializeFailed, e.getMessage());
  }

  // Loop: one chunk read, the first one edited, each one written. The last
  // chunk goes to write even when it holds 0 bytes; a tag inserted into the
  // first one pushes its last bytes into a write of their own.
  bool firstChunk = true;
  bool finished = false;
  while (!finished) {
    uint32_t count = 0;
    if (!source.next(count, finished)) return failInSource(failure, source, inputName);
    const bool edited = firstChunk;
    ChunkTail tail;
    if (firstChunk) {
      tail = editFirstChunk(chunk, count, mode, warn);
      firstChunk = false;
    }
    try {
      stream->write(chunk, count);
      if (tail.count != 0) stream->write(tail.bytes, tail.count);
      // What follows the first chunk of an uncompressed body is copied
      // unchanged: the kernel may copy most of it, the loop reads the rest.
      if (edited && !finished && !compressed) stream->copyFrom(input);
    } catch (const CStreamException& e) {
      return fail(failure, MessageId::WriteFailed, e.getMessage());
    }
  }

  // Finish.
  if (!source.shutdown()) return failInSource(failure, source, inputName);
  PassOutcome outcome = PassOutcome::Finished;
  try {
    stream->terminate();
  } catch (const CStreamException& e) {
    failure = Report{MessageId::TerminateFailed, e.getMessage()};
    outcome = PassOutcome::TerminateFailed;
  }
  ownInput.reset();
  firstTagNotFileAttributes = warn && outcome == PassOutcome::Finished;
  return outcome;
}
