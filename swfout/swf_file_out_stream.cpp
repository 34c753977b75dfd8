#include "swfout/swf_file_out_stream.h"

#include <cstring>
#include <new>

#include "messages/messages.h"
#include "platform/platform.h"
#include "swfout/stream_exception.h"

namespace {

void fail(const char* message) { throw CStreamException(message, 0); }

}  // namespace

CSwfFileOutStream::CSwfFileOutStream()
    : CSwfOutStream(NoImplementation()),
      version(0),
      initialized(false),
      compressed(false),
      file(nullptr),
      fileBuffer(),
      flushMode(0),
      deflateInput(),
      deflateOutput(),
      deflateStream(),
      deflateLive(false),
      bodyLength(0),
      outputFailed(false),
      terminated(false) {}

CSwfFileOutStream::~CSwfFileOutStream() {
  if (!terminated) {
    try {
      terminate();
    } catch (const CStreamException&) {
      // Nobody is left to report to; the file is closed below all the same.
    }
  }
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  // A terminate that failed before finishDeflate left the compressor alive.
  if (deflateLive) deflateEnd(&deflateStream);
}

void CSwfFileOutStream::abandon() {
  if (terminated) return;
  // What stdio still buffers goes out with the close, as at any other end
  // of the process; the header keeps its FileLength of 0.
  if (file != nullptr) {
    std::fclose(file);
    file = nullptr;
  }
  terminated = true;
}

bool CSwfFileOutStream::writeBytes(const void* data, size_t length) {
  return std::fwrite(data, 1, length, file) == length;
}

bool CSwfFileOutStream::initialize(const char* path, uint8_t version, bool compressed) {
  if (file != nullptr) fail(msg::kStreamAlreadyOpen);
  FILE* opened = platform::openFile(path, "wb");
  if (opened == nullptr) fail(msg::kStreamOpenFailed);
  return initialize(opened, version, compressed);
}

bool CSwfFileOutStream::initialize(FILE* opened, uint8_t version, bool compressed) {
  if (file != nullptr) {
    if (opened != nullptr) std::fclose(opened);
    fail(msg::kStreamAlreadyOpen);
  }
  if (opened == nullptr) fail(msg::kStreamOpenFailed);
  file = opened;
  // A large buffer makes one write call of many chunks; without the memory
  // the stream keeps the C runtime's own buffer.
  fileBuffer.reset(new (std::nothrow) char[kFileBufferSize]);
  if (fileBuffer) std::setvbuf(file, fileBuffer.get(), _IOFBF, kFileBufferSize);
  this->version = version;
  this->compressed = compressed;
  bodyLength = 0;

  if (!writeBytes(compressed ? "CWS" : "FWS", 3)) fail(msg::kStreamMagicWriteFailed);
  if (!writeBytes(&this->version, 1)) fail(msg::kStreamVersionWriteFailed);
  if (compressed) setupDeflate();
  // FileLength stays 0 until terminate knows the body's length.
  static const unsigned char placeholder[4] = {0, 0, 0, 0};
  if (!writeBytes(placeholder, 4)) fail(msg::kStreamLengthPlaceholderFailed);
  initialized = true;
  return true;
}

bool CSwfFileOutStream::isInitialized() { return initialized; }

bool CSwfFileOutStream::write(const void* data, uint32_t length) {
  if (!initialized) fail(msg::kStreamInconsistent);
  if (file == nullptr) fail(msg::kStreamNotOpen);
  // FileLength counts the whole file in 32 bits: an output that would reach
  // 4 GiB cannot be described, so it is not written on.
  if (static_cast<uint64_t>(bodyLength) + length + 8 > 0xFFFFFFFFu) fail(msg::kStreamFileLengthLimit);
  // Counted before anything is written: a piece whose write fails counts too.
  bodyLength += length;
  if (compressed) {
    // The staging buffer holds one chunk; a longer piece goes in slices.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    do {
      const uint32_t slice = length < kChunkSize ? length : kChunkSize;
      feedDeflate(bytes, slice);
      if (slice != 0) bytes += slice;
      length -= slice;
    } while (length > 0);
    return true;
  }
  if (length != 0 && !writeBytes(data, length)) fail(msg::kStreamBufferWriteFailed);
  return true;
}

bool CSwfFileOutStream::copyFrom(std::FILE* input) {
  if (!initialized) fail(msg::kStreamInconsistent);
  if (file == nullptr) fail(msg::kStreamNotOpen);
  uint64_t inputLeft = 0;
  if (compressed || !platform::canCopyInKernel(input, file, inputLeft)) return true;

  // The kernel copies up to the last buffer boundary of the output before
  // its end; the rest goes through the buffer as usual. So a full disk is
  // met where a buffered copy meets it: in write before that boundary, in
  // terminate after it. An output that cannot stay below 4 GiB fails in
  // write whatever is done: it is left to the chunks, so that it fails at
  // the same chunk as ever.
  const uint64_t start = uint64_t{8} + bodyLength;
  uint64_t end = start + inputLeft;
  if (end > 0xFFFFFFFFu) return true;
  end -= end % kFileBufferSize;
  if (end <= start) return true;

  // The header and the first chunk go out before the kernel writes after them.
  if (std::fflush(file) != 0) fail(msg::kStreamBufferWriteFailed);
  uint64_t copied = 0;
  const platform::KernelCopy outcome = platform::copyInKernel(input, file, end - start, copied);
  bodyLength += static_cast<uint32_t>(copied);
  if (outcome == platform::KernelCopy::OutputFailed) {
    outputFailed = true;
    fail(msg::kStreamBufferWriteFailed);
  }
  return true;
}

bool CSwfFileOutStream::terminate() {
  if (terminated) return true;
  if (file == nullptr) return true;
  if (initialized) {
    // A terminate repeated after a failure past finishDeflate finds the
    // body finished already.
    if (compressed && deflateLive) {
      flushMode = Z_FINISH;
      feedDeflate(nullptr, 0);
      finishDeflate();
    }
    const uint32_t fileLength = bodyLength + 8;
    const unsigned char patch[4] = {
        static_cast<unsigned char>(fileLength), static_cast<unsigned char>(fileLength >> 8),
        static_cast<unsigned char>(fileLength >> 16), static_cast<unsigned char>(fileLength >> 24)};
    // The seek flushes what stdio still buffers; an output that cannot seek
    // back (a pipe) must not get the length appended at its end instead.
    // Once a flush has failed, bytes are missing from the file, and the
    // terminate that the destructor repeats must not give that cut file a
    // FileLength claiming them.
    if (std::ferror(file) || outputFailed || std::fseek(file, 4, SEEK_SET) != 0) fail(msg::kStreamLengthPatchFailed);
    if (!writeBytes(patch, 4)) fail(msg::kStreamLengthPatchFailed);
  }
  // A failed flush or close means the file on disk is not what was written.
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  terminated = true;
  if (!flushed || !closed) fail(msg::kStreamCloseFailed);
  return true;
}
