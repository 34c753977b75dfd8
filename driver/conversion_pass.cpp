#include "driver/conversion_pass.h"

#include <cstdint>
#include <cstdio>
#include <new>

#include "driver/chunk_source.h"
#include "driver/edit_window.h"
#include "driver/file_attributes.h"
#include "driver/inflate_decoder.h"
#include "driver/input_header.h"
#include "platform/platform.h"
#include "swfout/io_size.h"
#include "swfout/stream_exception.h"
#include "swfout/swf_file_out_stream.h"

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
  if (mode.fileAttributesFirst) return putFileAttributesFirst(chunk, count);
  warn = inspectFirstTag(chunk, count) == FirstTag::Other;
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
                              Report& failure, bool& firstTagNotFileAttributes, std::FILE* openedInput,
                              std::FILE* openedOutput) {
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
  // A large buffer makes one read call of many small reads; without the memory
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
  CPlainSource plain(input);
  CInflateDecoder inflater(input);
  CChunkSource& source = compressed ? static_cast<CChunkSource&>(inflater) : plain;
  if (!source.setup()) return failInSource(failure, source, inputName);

  // Every return before commit leaves the output with FileLength 0.
  std::unique_ptr<CSwfFileOutStream> stream;
  const Compression compression = compressed ? Compression::Zlib : Compression::None;
  try {
    if (output) {
      stream.reset(new CSwfFileOutStream(output.release(), revert ? 8 : 9, compression));
    } else {
      stream.reset(new CSwfFileOutStream(outputPath, revert ? 8 : 9, compression));
    }
  } catch (const CStreamException& e) {
    return fail(failure, MessageId::InitializeFailed, e.getMessage());
  }

  // Loop: one chunk read, the first one (the edit window) edited, each one
  // written. The last chunk goes to write even when it holds 0 bytes; a tag
  // inserted into the first one pushes its last bytes into a write of their
  // own.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kIoSize]);
  bool firstChunk = true;
  bool finished = false;
  while (!finished) {
    uint32_t count = 0;
    const uint32_t capacity = firstChunk ? kEditWindow : static_cast<uint32_t>(kIoSize);
    if (!source.next(chunk.get(), capacity, count, finished)) return failInSource(failure, source, inputName);
    const bool edited = firstChunk;
    ChunkTail tail;
    if (firstChunk) {
      tail = editFirstChunk(chunk.get(), count, mode, warn);
      firstChunk = false;
    }
    try {
      stream->write(chunk.get(), count);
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
    stream->commit();
  } catch (const CStreamException& e) {
    failure = Report{MessageId::TerminateFailed, e.getMessage()};
    outcome = PassOutcome::TerminateFailed;
  }
  ownInput.reset();
  firstTagNotFileAttributes = warn && outcome == PassOutcome::Finished;
  return outcome;
}
