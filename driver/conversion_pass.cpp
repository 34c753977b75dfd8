// One conversion, top to bottom: open the input, read its header, gate its
// Version, choose the source of its body; then the output, the loop over
// the body's chunks (the first one edited), and the commit.
#include "driver/conversion_pass.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/edit_window.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "swf/file_attributes.h"
#include "swf/inflate_decoder.h"
#include "swf/io_size.h"
#include "swf/lzma_decoder.h"
#include "swf/splice_point.h"
#include "swf/tag_scan.h"
#include "swf/version.h"
#include "swfout/stream_exception.h"
#include "swfout/swf_file_out_stream.h"

namespace {

// The stdio buffer of the input file.
const size_t kInputBufferSize = 64 * 1024;

PassResult failed(MessageId message, const std::string& detail = std::string(), int systemError = 0) {
  PassResult result;
  result.outcome = PassOutcome::Failed;
  result.report = Report{message, detail, systemError};
  return result;
}

PassResult failedInSource(const CBodyReader& source, const std::string& inputName) {
  PassResult result;
  result.outcome = PassOutcome::Failed;
  result.report = bodyReport(source.failure(), inputName);
  return result;
}

// Where the original stream may go on after the edited first chunk: the
// edit compared with the chunk as it was decoded.
uint64_t spliceTargetAfterEdit(const unsigned char* original, const unsigned char* chunk, uint32_t count,
                               const ChunkTail& tail) {
  unsigned char edited[kEditWindow + kInsertedTagSize];
  std::memcpy(edited, chunk, count);
  std::memcpy(edited + count, tail.bytes, tail.count);
  return spliceTarget(original, count, edited, count + tail.count);
}

// The one edit of the first chunk: the flags byte, then, with /A, the tag
// put first. @returns the bytes to write after the chunk; `warn` is set
// when a conversion without /A leaves a first tag that players read as AVM1.
ChunkTail editFirstChunk(unsigned char* chunk, uint32_t count, const PassMode& mode, bool& warn) {
  editFileAttributes(chunk, count, mode.revert);
  if (mode.revert) return ChunkTail();
  if (mode.fileAttributesFirst) return putFileAttributesFirst(chunk, count);
  warn = plainConversionWarns(chunk, count);
  return ChunkTail();
}

// What the edit of the first chunk did to its FileAttributes tag, seen from
// the bytes: an insertion pushes bytes into the tail; a tag that was not
// first and now is has moved.
AttributesChange attributesChange(const unsigned char* original, const unsigned char* edited, uint32_t count,
                                  const ChunkTail& tail) {
  if (tail.count != 0) return AttributesChange::Inserted;
  if (inspectFirstTag(original, count) != FirstTag::FileAttributes &&
      inspectFirstTag(edited, count) == FirstTag::FileAttributes) {
    return AttributesChange::Moved;
  }
  return AttributesChange::None;
}

const char* lzmaReason(LzmaFault fault) {
  switch (fault) {
    case LzmaFault::Properties: return msg::kLzmaReasonProperties;
    case LzmaFault::EndsEarly: return msg::kLzmaReasonEndsEarly;
    case LzmaFault::LengthDiffers: return msg::kLzmaReasonLength;
    case LzmaFault::CompressedLength: return msg::kLzmaReasonCompressedLength;
    case LzmaFault::None:
    case LzmaFault::Damaged: break;
  }
  return msg::kLzmaReasonDamaged;
}

}  // namespace

Report bodyReport(const BodyFailure& failure, const std::string& inputName) {
  // A reader knows no name for its file: the input's is given here.
  const std::string zlibText = failure.zlibText.empty() ? std::string(msg::kNoZlibMessage) : failure.zlibText;
  switch (failure.what) {
    case BodyFailure::What::Read: return Report{MessageId::InputReadFailed, inputName, failure.systemError};
    case BodyFailure::What::InflateInit: return Report{MessageId::InflateInitFailed, zlibText};
    case BodyFailure::What::Inflate: return Report{MessageId::InflateFailed, zlibText};
    case BodyFailure::What::InflateEnd: return Report{MessageId::InflateEndFailed, zlibText};
    case BodyFailure::What::Lzma: return Report{MessageId::LzmaFailed, inputName, 0, lzmaReason(failure.lzmaFault)};
  }
  return Report{MessageId::InputReadFailed, inputName, failure.systemError};
}

bool gatesByPlayer(const PassMode& mode) { return mode.fileAttributesFirst && !mode.revert; }

PassResult refuseBeyondFileLength(std::FILE* input, const std::string& name) {
  uint64_t size = 0;
  if (!platform::regularFileSize(input, size) || size <= CSwfFileOutStream::kMaxFileLength) return PassResult();
  // Only an uncompressed body is as long as the file; what a compressed one
  // comes to is known only once it is inflated, where the stream refuses it.
  Header header;
  const bool read = readHeader(input, header);
  if (std::fseek(input, 0, SEEK_SET) != 0) return failed(MessageId::InputReadFailed, name);
  if (read && header.movie && header.compression == Compression::None) return failed(MessageId::BodyTooLong, name);
  return PassResult();
}

PassResult CPassInput::open(const std::string& path, const std::string& name, const PassMode& mode,
                            std::FILE* opened) {
  // Open, and read the header.
  const PassResult file = openFile(path, name, opened);
  if (file.outcome != PassOutcome::Finished) return file;

  // Gate. Anything that is no movie (an archive, a picture, a text) is
  // refused before anything is written.
  if (!inputHeader.movie) return failed(MessageId::NotSwf, name);
  PassResult refused;
  refused.outcome = PassOutcome::Refused;
  refused.effect.versionBefore = inputHeader.version;
  const bool byPlayer = gatesByPlayer(mode);
  if (!byPlayer && !versionSuits(inputHeader.version, mode.revert)) return refused;

  // Choose the source.
  const PassResult sourced = chooseSource();
  if (sourced.outcome != PassOutcome::Finished || !byPlayer) return sourced;

  // What a player sees decides, from the first chunk: read now, before the
  // output is made, so that a skipped movie leaves nothing behind.
  held.reset(new unsigned char[kEditWindow]);
  if (!bodySource->next(held.get(), kEditWindow, heldCount, heldFinished)) {
    return failedInSource(*bodySource, inputName);
  }
  if (playsAsAvm2(held.get(), heldCount)) {
    refused.effect.playsAsAvm2 = true;
    return refused;
  }
  return sourced;
}

bool CPassInput::takeHeldChunk(unsigned char* chunk, uint32_t& count, bool& finished) {
  if (!held) return false;
  std::memcpy(chunk, held.get(), heldCount);
  count = heldCount;
  finished = heldFinished;
  held.reset();
  return true;
}

PassResult CPassInput::openFile(const std::string& path, const std::string& name, std::FILE* opened) {
  if (opened == nullptr) ownFile.reset(platform::openFile(path, "rb"));
  return readHeader(name, opened);
}

PassResult CPassInput::openFileWithoutWaiting(const std::string& path, const std::string& name) {
  bool namedFifo = false;
  ownFile.reset(platform::openWithoutWaiting(path, namedFifo));
  if (namedFifo) return failed(MessageId::NotRegularFile, name);
  return readHeader(name, nullptr);
}

PassResult CPassInput::readHeader(const std::string& name, std::FILE* opened) {
  inputName = name;
  input = opened != nullptr ? opened : ownFile.get();
  if (input == nullptr) return failed(MessageId::InputNotOpened, name, platform::lastSystemError().code);
  // A large buffer makes one read call of many small reads; without the
  // memory the file keeps the C runtime's own buffer. A caller's input
  // outlives this buffer, so it keeps its own. A small file is read through
  // the C runtime's buffer too: the larger one would cost more in fresh
  // pages than it saves in calls.
  uint64_t inputSize = 0;
  if (ownFile && (!platform::regularFileSize(input, inputSize) || inputSize > kInputBufferSize)) {
    buffer.reset(new (std::nothrow) char[kInputBufferSize]);
    if (buffer) std::setvbuf(input, buffer.get(), _IOFBF, kInputBufferSize);
  }
  if (!::readHeader(input, inputHeader)) {
    // A read the system refused (a directory, an I/O error) says why.
    const int error = std::ferror(input) ? platform::lastSystemError().code : 0;
    return failed(MessageId::InputNotOpened, name, error);
  }
  return PassResult();
}

PassResult CPassInput::chooseSource() {
  if (inputHeader.compression == Compression::Zlib) {
    inflateSource = new CInflateDecoder(input);
    bodySource.reset(inflateSource);
  } else if (inputHeader.compression == Compression::Lzma) {
    lzmaSource = new CLzmaDecoder(input, inputHeader.fileLength);
    bodySource.reset(lzmaSource);
  } else {
    bodySource.reset(new CPlainReader(input));
  }
  if (!bodySource->setup()) return failedInSource(*bodySource, inputName);
  return PassResult();
}

PassResult convert(CPassInput& input, const std::string& outputPath, std::FILE* opened, const PassMode& mode,
                   CEmptyFileGuard* guard) {
  // The output keeps the input's kind (but ZWS below Version 13). Every
  // return before the commit leaves it with FileLength 0.
  const uint8_t version = outputVersion(input.header().version, mode.revert);
  const Compression compression = outputCompression(input.header().compression, version);
  CLzmaDecoder* const lzma = input.lzmaDecoder();
  // An uncompressed body as long as the input's is refused before anything
  // is made where no FileLength can count it. (A compressed one shows its
  // length only while it is inflated, where the stream refuses it.)
  uint64_t inputSize = 0;
  if (compression == Compression::None && platform::regularFileSize(input.file(), inputSize) &&
      inputSize > CSwfFileOutStream::kMaxFileLength) {
    return failed(MessageId::BodyTooLong, input.name());
  }
  // Taken before the output is made: a run short of memory leaves none.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kIoSize]);
  // The output is opened here, only now, so that the guard knows the one
  // file this run made or emptied.
  if (opened == nullptr) {
    platform::FileState created;
    opened = platform::createOutputFile(outputPath, created);
    if (opened == nullptr) {
      return failed(MessageId::InitializeFailed, msg::kStreamOpenFailed, platform::lastSystemError().code);
    }
    if (guard != nullptr) guard->watch(created);
  }
  std::unique_ptr<CSwfFileOutStream> stream;
  try {
    // ZWS is made again with the input's properties, its dictionary no
    // larger than the input's body (the decoder refused a FileLength below
    // the header's 8 bytes).
    stream.reset(compression == Compression::Lzma
                     ? new CSwfFileOutStream(opened, version, lzma->lzmaHeader(),
                                             uint64_t{input.header().fileLength} - kHeaderSize)
                     : new CSwfFileOutStream(opened, version, compression));
  } catch (const CStreamException& e) {
    return failed(MessageId::InitializeFailed, e.getMessage());
  }

  // Loop: one chunk read, the first one (the edit window) edited, each one
  // written. The last chunk goes to write even when it holds 0 bytes; a tag
  // inserted into the first one pushes its last bytes into a write of their
  // own.
  CBodyReader& source = input.source();
  // A compressed body may be spliced: its decoder finds where.
  CInflateDecoder* const decoder = input.inflater();
  bool warn = false;  // said only for a finished output
  // A revert says when the movie holds AS3 code: every tag header that
  // streams past is followed, the whole movie long.
  CAbcWatch abcWatch;
  CAbcWatch* const watch = mode.revert ? &abcWatch : nullptr;
  bool kernelCopyTried = false;
  PassEffect effect;
  effect.versionBefore = input.header().version;
  effect.versionAfter = version;
  bool firstChunk = true;
  bool finished = false;
  while (!finished) {
    uint32_t count = 0;
    const uint32_t capacity = firstChunk ? kEditWindow : static_cast<uint32_t>(kIoSize);
    const bool held = firstChunk && input.takeHeldChunk(chunk.get(), count, finished);
    if (!held && !source.next(chunk.get(), capacity, count, finished)) return failedInSource(source, input.name());
    if (watch != nullptr) watch->take(chunk.get(), count);
    ChunkTail tail;
    if (firstChunk) {
      unsigned char original[kEditWindow];
      std::memcpy(original, chunk.get(), count);
      tail = editFirstChunk(chunk.get(), count, mode, warn);
      effect.attributes = attributesChange(original, chunk.get(), count, tail);
      firstChunk = false;
      // Begins at the original's level where the rest is spliced on.
      if (decoder != nullptr && !finished) stream->matchLevel(decoder->madeAtLevel());
      // The rest of a compressed body is kept as it was compressed, from
      // the first block that no edit reaches into.
      if (decoder != nullptr && !finished &&
          !decoder->spliceFrom(spliceTargetAfterEdit(original, chunk.get(), count, tail))) {
        return failedInSource(source, input.name());
      }
    }
    try {
      stream->write(chunk.get(), count);
      if (tail.count != 0) stream->write(tail.bytes, tail.count);
      // What follows the first chunk of an uncompressed body is copied
      // unchanged: the kernel may copy most of it, the loop reads the rest.
      // A watched revert reads on until the watch has its answer.
      if (!kernelCopyTried && !finished && (watch == nullptr || watch->done())) {
        kernelCopyTried = true;
        stream->copyFrom(input.file());
      }
    } catch (const CStreamException& e) {
      if (e.beyondFileLength()) return failed(MessageId::BodyTooLong, input.name());
      return failed(MessageId::WriteFailed, e.getMessage());
    }
    // Where the decoder reached the splice point, the stream takes the rest
    // of the original on from there, and the body is done.
    if (decoder != nullptr && decoder->atSplicePoint()) {
      decoder->watchRest(watch);
      try {
        if (!stream->splice(decoder->splicePoint(), decoder->rest())) return failedInSource(source, input.name());
      } catch (const CStreamException& e) {
        if (e.beyondFileLength()) return failed(MessageId::BodyTooLong, input.name());
        return failed(MessageId::WriteFailed, e.getMessage());
      }
      break;
    }
  }

  // Commit. The LZMA data ends as the input's did, with an end marker or
  // without.
  if (lzma != nullptr) stream->setLzmaEndMarker(lzma->endMarker());
  if (!source.shutdown()) return failedInSource(source, input.name());
  PassResult result;
  try {
    stream->commit();
  } catch (const CStreamException& e) {
    result.outcome = PassOutcome::CommitFailed;
    result.report = Report{MessageId::TerminateFailed, e.getMessage()};
    return result;
  }
  result.warning = warn;
  result.holdsAbc = watch != nullptr && watch->found();
  result.effect = effect;
  return result;
}

PassResult runConversionPass(const std::string& inputPath, const std::string& inputName,
                             const std::string& outputPath, const PassMode& mode, std::FILE* openedInput,
                             std::FILE* openedOutput, CEmptyFileGuard* guard) {
  StdioFile output(openedOutput);
  // A memory failure is one more report: what the pass made is closed as
  // the stack unwinds, and the caller removes it as after any failure.
  try {
    CPassInput input;
    const PassResult opened = input.open(inputPath, inputName, mode, openedInput);
    if (opened.outcome != PassOutcome::Finished) return opened;
    return convert(input, outputPath, output.release(), mode, guard);
  } catch (const std::bad_alloc&) {
    return failed(MessageId::OutOfMemory);
  }
}
