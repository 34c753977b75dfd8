// One conversion, top to bottom: open the input, read its header, gate its
// Version, choose the source of its body; then the output, the loop over
// the body's chunks (the first one edited), and the commit.
#include "driver/conversion_pass.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "driver/edit_window.h"
#include "driver/pass_failure.h"
#include "messages/messages.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "swf/file_attributes.h"
#include "swf/inflate_decoder.h"
#include "swf/original_rest.h"
#include "swf/io_size.h"
#include "swf/lzma_decoder.h"
#include "swf/tag_scan.h"
#include "swf/version.h"
#include "swfout/swf_file_out_stream.h"

namespace {

// The stdio buffer of the input file.
const size_t kInputBufferSize = 64 * 1024;

// A failure of the body's source or of the output, which knew no name for
// the input: where the message names it, it is `inputName`.
Report failedNaming(Report report, const std::string& inputName) {
  if (report.detail.empty()) report.detail = inputName;
  return report;
}

// The first part of the body, the one the conversion edits: the edit
// window, and under /A as much more as it takes to find the movie's
// FileAttributes tag in its first frame. Read, and edited, before the output
// is made, so that what the edit adds counts in the length check.
struct FirstPart {
  std::vector<unsigned char> original;  // as read
  std::vector<unsigned char> edited;    // as written
  bool finished = false;                // the body ends with it
  bool warn = false;  // after the edit: a conversion without /A leaves a
                      // first tag that players read as AVM1
};

// Reads on into `part` until findFirstFrameAttributes has its answer.
// Fails with the source's report, or with BodyTooLong (naming nothing)
// where no FileLength could count what is to be held.
Result<> readFirstFrame(CBodyReader& source, unsigned char* chunk, FirstPart& part) {
  std::vector<unsigned char>& bytes = part.original;
  for (;;) {
    const FirstFrameAttributes found = findFirstFrameAttributes(bytes.data(), bytes.size(), part.finished);
    if (found.state != FirstFrameAttributes::State::NeedMore) return succeeded();
    while (bytes.size() < found.needed && !part.finished) {
      // The body is longer still: no FileLength could count the output.
      if (!fitsFileLength(kHeaderSize + bytes.size())) return Report{MessageId::BodyTooLong, std::string()};
      const Result<Chunk> read = source.next(chunk, static_cast<uint32_t>(kIoSize));
      if (!read) return read.report();
      part.finished = read->finished;
      bytes.insert(bytes.end(), chunk, chunk + read->count);
    }
  }
}

// The one edit of the first part: the flags byte, or, with /A, the
// movie's FileAttributes tag put first; and whether players keep what is
// left in AVM1 (`warn`).
void editFirstPart(FirstPart& part, const PassMode& mode) {
  part.edited = part.original;
  std::vector<unsigned char>& bytes = part.edited;
  const uint32_t count = static_cast<uint32_t>(bytes.size());
  if (gatesByPlayer(mode)) {
    putFileAttributesFirst(bytes, part.finished);
    return;
  }
  editFileAttributes(bytes.data(), count, mode.revert);
  if (!mode.revert) part.warn = plainConversionWarns(bytes.data(), count);
}

// What the edit did to the FileAttributes tag, seen from the bytes: an
// insertion makes them longer; a tag that was not first and now is has
// moved.
AttributesChange attributesChange(const FirstPart& part) {
  if (part.edited.size() != part.original.size()) return AttributesChange::Inserted;
  const uint32_t count = static_cast<uint32_t>(part.original.size());
  if (inspectFirstTag(part.original.data(), count) != FirstTag::FileAttributes &&
      inspectFirstTag(part.edited.data(), count) == FirstTag::FileAttributes) {
    return AttributesChange::Moved;
  }
  return AttributesChange::None;
}

// Whether FileLength can count an uncompressed input of `inputSize` bytes
// once the edit of its first part has made it longer.
bool editedFits(uint64_t inputSize, const FirstPart& part) {
  return fitsFileLength(inputSize + (part.edited.size() - part.original.size()));
}

}  // namespace

bool gatesByPlayer(const PassMode& mode) { return mode.fileAttributesFirst && !mode.revert; }

Result<> refuseBeyondFileLength(std::FILE* input, const std::string& name, const PassMode& mode) {
  const uint64_t added = gatesByPlayer(mode) ? kInsertedTagSize : 0;
  const Result<uint64_t> regularSize = platform::regularFileSize(input);
  if (!regularSize || fitsFileLength(*regularSize + added)) return succeeded();
  const uint64_t size = *regularSize;
  // Only an uncompressed body is as long as the file; what a compressed one
  // comes to is known only once it is inflated, where the stream refuses it.
  const Result<Header> header = readHeader(input);
  bool beyond = header && header->movie && header->compression == Compression::None;
  if (beyond && fitsFileLength(size)) {
    // Only the tag that /A would insert takes it past: its first frame says
    // whether it inserts one.
    CPlainReader reader(input);
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kIoSize]);
    FirstPart part;
    const Result<Chunk> read = reader.next(chunk.get(), kEditWindow);
    if (!read) return failedNaming(read.report(), name);
    part.finished = read->finished;
    part.original.assign(chunk.get(), chunk.get() + read->count);
    const Result<> frame = readFirstFrame(reader, chunk.get(), part);
    const bool tooLong = !frame && frame.report().message == MessageId::BodyTooLong;
    if (!frame && !tooLong) return failedNaming(frame.report(), name);
    editFirstPart(part, mode);
    beyond = tooLong || !editedFits(size, part);
  }
  if (std::fseek(input, 0, SEEK_SET) != 0) return failed(MessageId::InputReadFailed, name);
  if (beyond) return failed(MessageId::BodyTooLong, name);
  return succeeded();
}

PassResult CPassInput::open(const std::string& path, const std::string& name, const PassMode& mode,
                            std::FILE* opened) {
  // Open, and read the header.
  const Result<> file = openFile(path, name, opened);
  if (!file) return file.report();

  // Gate. Anything that is no movie (an archive, a picture, a text) is
  // refused before anything is written.
  if (!inputHeader.movie) return failed(MessageId::NotSwf, name);
  PassDone refused;
  refused.refused = true;
  refused.effect.versionBefore = inputHeader.version;
  const bool byPlayer = gatesByPlayer(mode);
  if (!byPlayer && !versionSuits(inputHeader.version, mode.revert)) return refused;

  // Choose the source: a conversion's, which may splice, and a revert's
  // look for AS3 code, which follows its rest too.
  forConversion = true;
  if (mode.revert) watch.reset(new CAbcWatch);
  const Result<> sourced = chooseSource();
  if (!sourced) return sourced.report();
  if (!byPlayer) return PassDone();

  // What a player sees decides, from the first chunk: read now, before the
  // output is made, so that a skipped movie leaves nothing behind.
  held.reset(new unsigned char[kEditWindow]);
  const Result<Chunk> read = bodySource->next(held.get(), kEditWindow);
  if (!read) return failedNaming(read.report(), inputName);
  heldChunk = *read;
  if (playsAsAvm2(held.get(), heldChunk.count)) {
    refused.effect.playsAsAvm2 = true;
    return refused;
  }
  return PassDone();
}

std::optional<Chunk> CPassInput::takeHeldChunk(unsigned char* chunk) {
  if (!held) return std::nullopt;
  std::memcpy(chunk, held.get(), heldChunk.count);
  held.reset();
  return heldChunk;
}

Result<> CPassInput::openFile(const std::string& path, const std::string& name, std::FILE* opened) {
  if (opened == nullptr) {
    Result<std::FILE*> file = platform::openFile(path, "rb");
    if (!file) {
      inputName = name;
      return std::move(file).named(name).report();
    }
    ownFile.reset(*file);
  }
  return readHeader(name, opened);
}

Result<> CPassInput::openFileWithoutWaiting(const platform::FileInFolder& file, const std::string& name) {
  Result<std::FILE*> opened = platform::openWithoutWaiting(file);
  if (!opened) return std::move(opened).named(name).report();
  ownFile.reset(*opened);
  return readHeader(name, nullptr);
}

Result<> CPassInput::readHeader(const std::string& name, std::FILE* opened) {
  inputName = name;
  input = opened != nullptr ? opened : ownFile.get();
  // Every caller has opened the file: its own failure was said there.
  if (input == nullptr) return failed(MessageId::InputNotOpened, name);
  // A large buffer makes one read call of many small reads; without the
  // memory the file keeps the C runtime's own buffer. A caller's input
  // outlives this buffer, so it keeps its own. A small file is read through
  // the C runtime's buffer too: the larger one would cost more in fresh
  // pages than it saves in calls.
  const Result<uint64_t> inputSize = ownFile ? platform::regularFileSize(input) : Result<uint64_t>(0);
  if (ownFile && (!inputSize || *inputSize > kInputBufferSize)) {
    buffer.reset(new (std::nothrow) char[kInputBufferSize]);
    if (buffer) std::setvbuf(input, buffer.get(), _IOFBF, kInputBufferSize);
  }
  // A read the system refused (a directory, an I/O error) says why.
  const Result<Header> read = ::readHeader(input);
  if (!read) return failedNaming(read.report(), name);
  inputHeader = *read;
  return succeeded();
}

Result<> CPassInput::chooseSource() {
  if (inputHeader.compression == Compression::Zlib) {
    bodySource.reset(new CInflateDecoder(input, forConversion, watch.get()));
  } else if (inputHeader.compression == Compression::Lzma) {
    bodySource.reset(new CLzmaDecoder(input, inputHeader.fileLength));
  } else {
    bodySource.reset(new CPlainReader(input));
  }
  const Result<> setUp = bodySource->setup();
  if (!setUp) return failedNaming(setUp.report(), inputName);
  return succeeded();
}

namespace {

// The first part, read and edited before the output is made: what the edit
// adds counts in the length check, and a body that fails in it (a damaged
// stream, zlib short of memory for its window) leaves no output. With /A
// its first chunk is in hand already, read by the gate.
Result<> readFirstPart(CPassInput& input, const PassMode& mode, unsigned char* chunk, FirstPart& part) {
  CBodyReader& source = input.source();
  std::optional<Chunk> first = input.takeHeldChunk(chunk);
  if (!first) {
    const Result<Chunk> read = source.next(chunk, kEditWindow);
    if (!read) return failedNaming(read.report(), input.name());
    first = *read;
  }
  part.finished = first->finished;
  part.original.assign(chunk, chunk + first->count);
  if (gatesByPlayer(mode)) {
    const Result<> frame = readFirstFrame(source, chunk, part);
    if (!frame) return failedNaming(frame.report(), input.name());
  }
  if (input.abcWatch() != nullptr) input.abcWatch()->take(part.original.data(), part.original.size());
  editFirstPart(part, mode);
  return succeeded();
}

// The output, made only now, so that its owner knows the one file this run
// made or emptied. Every return before its commit leaves it with
// FileLength 0.
Result<std::unique_ptr<CSwfFileOutStream>> makeOutput(CPassInput& input, const std::string& outputPath,
                                                      std::FILE* opened, uint8_t version,
                                                      platform::COwnedFile* owner) {
  if (opened == nullptr) {
    // Without an owner the file is the caller's, whatever comes of the pass.
    platform::COwnedFile unowned;
    platform::COwnedFile& made = owner != nullptr ? *owner : unowned;
    const Result<std::FILE*> output = made.createOutput(outputPath);
    if (!output) return outputFailure(MessageId::InitializeFailed, msg::kStreamOpenFailed, output.report().systemError);
    opened = *output;
    if (owner == nullptr) unowned.keep();
  }
  const Compression compression = outputCompression(input.header().compression, version);
  // ZWS is made again with the input's properties, its dictionary no
  // larger than the input's body (the decoder refused a FileLength below
  // the header's 8 bytes). A CWS body begins at the original's level,
  // which a body spliced on keeps.
  return compression == Compression::Lzma
             ? CSwfFileOutStream::open(opened, version, *input.source().lzmaHeader(),
                                       uint64_t{input.header().fileLength} - kHeaderSize)
             : CSwfFileOutStream::open(opened, version, compression, input.source().madeAtLevel());
}

// The rest of the body after its first part: each chunk read and written,
// the last even when it holds 0 bytes, until the source ends or yields the
// original's rest, which the stream takes whole.
Result<> writeRestOfBody(CPassInput& input, unsigned char* chunk, bool finished, CSwfFileOutStream& stream) {
  CBodyReader& source = input.source();
  CAbcWatch* const watch = input.abcWatch();
  bool kernelCopyTried = false;
  bool firstChunk = true;
  for (;;) {
    if (!firstChunk) {
      const Result<Chunk> read = source.next(chunk, static_cast<uint32_t>(kIoSize));
      if (!read) return failedNaming(read.report(), input.name());
      finished = read->finished;
      if (watch != nullptr) watch->take(chunk, read->count);
      const Result<> written = stream.write(chunk, read->count);
      if (!written) return failedNaming(written.report(), input.name());
    }
    firstChunk = false;
    // What follows the first part of an uncompressed body is copied
    // unchanged: the kernel may copy most of it, the loop reads the rest.
    // A watched revert reads on until the watch has its answer.
    if (!kernelCopyTried && !finished && (watch == nullptr || watch->done())) {
      kernelCopyTried = true;
      const Result<> copied = stream.copyFrom(input.file());
      if (!copied) return failedNaming(copied.report(), input.name());
    }
    if (COriginalRest* rest = source.rest()) {
      const Result<> spliced = stream.writeRest(*rest);
      if (!spliced) return failedNaming(spliced.report(), input.name());
      return succeeded();
    }
    if (finished) return succeeded();
  }
}

}  // namespace

PassResult convert(CPassInput& input, const std::string& outputPath, std::FILE* opened, const PassMode& mode,
                   platform::COwnedFile* owner) {
  // The output keeps the input's kind (but ZWS below Version 13).
  const uint8_t version = outputVersion(input.header().version, mode.revert);
  // Taken before the output is made: a run short of memory leaves none.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kIoSize]);
  FirstPart part;
  part.original.reserve(kEditWindow);
  part.edited.reserve(kEditWindow + kInsertedTagSize);
  const Result<> first = readFirstPart(input, mode, chunk.get(), part);
  if (!first) return first.report();
  PassEffect effect;
  effect.versionBefore = input.header().version;
  effect.versionAfter = version;
  effect.attributes = attributesChange(part);

  // An uncompressed body as long as the input's, with what the edit adds,
  // is refused before anything is made where no FileLength can count it.
  // (A compressed one shows its length only while it is inflated, where
  // the stream refuses it.)
  if (outputCompression(input.header().compression, version) == Compression::None) {
    const Result<uint64_t> inputSize = platform::regularFileSize(input.file());
    if (inputSize && !editedFits(*inputSize, part)) return failed(MessageId::BodyTooLong, input.name());
  }

  Result<std::unique_ptr<CSwfFileOutStream>> made = makeOutput(input, outputPath, opened, version, owner);
  if (!made) return made.report();
  const std::unique_ptr<CSwfFileOutStream> stream = std::move(*made);
  // A body that goes on is told what the edit changed: a compressed one
  // may yield its rest unchanged from the first block no edit reaches.
  CBodyReader& source = input.source();
  const Result<> told = part.finished ? succeeded()
                                      : source.edited(part.original.data(), static_cast<uint32_t>(part.original.size()),
                                                      part.edited.data(), static_cast<uint32_t>(part.edited.size()));
  if (!told) return failedNaming(told.report(), input.name());
  const Result<> edited = stream->write(part.edited.data(), static_cast<uint32_t>(part.edited.size()));
  if (!edited) return failedNaming(edited.report(), input.name());
  std::vector<unsigned char>().swap(part.original);
  std::vector<unsigned char>().swap(part.edited);
  const bool warn = part.warn;  // said only for a finished output
  const Result<> written = writeRestOfBody(input, chunk.get(), part.finished, *stream);
  if (!written) return written.report();

  // Commit. The LZMA data ends as the input's did, with an end marker or
  // without.
  if (source.lzmaHeader() != nullptr) stream->setLzmaEndMarker(source.endsWithMarker());
  const Result<> ended = source.shutdown();
  if (!ended) return failedNaming(ended.report(), input.name());
  const Result<> committed = stream->commit();
  if (!committed) return committed.report();
  PassDone result;
  result.warning = warn;
  result.holdsAbc = input.abcWatch() != nullptr && input.abcWatch()->found();
  result.effect = effect;
  return result;
}

PassResult runConversionPass(const std::string& inputPath, const std::string& inputName,
                             const std::string& outputPath, const PassMode& mode, std::FILE* openedInput,
                             std::FILE* openedOutput, platform::COwnedFile* owner) {
  StdioFile output(openedOutput);
  // A memory failure is one more report: what the pass made is closed as
  // the stack unwinds, and the caller removes it as after any failure.
  try {
    CPassInput input;
    const PassResult opened = input.open(inputPath, inputName, mode, openedInput);
    if (!opened || opened->refused) return opened;
    return convert(input, outputPath, output.release(), mode, owner);
  } catch (const std::bad_alloc&) {
    return failed(MessageId::OutOfMemory);
  }
}
