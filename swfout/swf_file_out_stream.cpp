#include "swfout/swf_file_out_stream.h"

#include <new>

#include "messages/messages.h"
#include "platform/copy.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "swfout/stream_exception.h"
#include "swfout/zlib_encoder.h"

namespace {

const uint64_t kHeaderSize = 8;

}  // namespace

CSwfFileOutStream::CSwfFileOutStream(const std::string& path, uint8_t version, Compression compression)
    : compression(compression), holding(false), bodyBytes(0), fileBytes(0), failed(false), diskFull(false) {
  file.reset(platform::openFile(path, "wb"));
  if (!file) throw CStreamException(msg::kStreamOpenFailed);
  start(version, compression);
}

CSwfFileOutStream::CSwfFileOutStream(std::FILE* opened, uint8_t version, Compression compression)
    : compression(compression),
      file(opened),
      holding(false),
      bodyBytes(0),
      fileBytes(0),
      failed(false),
      diskFull(false) {
  if (!file) throw CStreamException(msg::kStreamOpenFailed);
  start(version, compression);
}

CSwfFileOutStream::~CSwfFileOutStream() {
  // What was held back goes out as it would have with the buffer.
  if (holding && file) release();
}

void CSwfFileOutStream::start(uint8_t version, Compression compression) {
  // A large buffer makes one write call of many chunks; without the memory
  // the stream keeps the C runtime's own buffer.
  fileBuffer.reset(new (std::nothrow) char[kFileBufferSize]);
  if (fileBuffer) std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferSize);

  // The encoder first: one that cannot be made leaves the file empty.
  const bool zlib = compression == Compression::Zlib;
  if (zlib) {
    bodyEncoder.reset(new CZlibEncoder(*this));
  } else {
    bodyEncoder.reset(new CPlainEncoder(*this));
  }
  if (!put(zlib ? "CWS" : "FWS", 3)) fail(msg::kStreamMagicWriteFailed);
  if (!put(&version, 1)) fail(msg::kStreamVersionWriteFailed);
  // FileLength stays 0 until commit knows the body's length.
  static const unsigned char placeholder[4] = {0, 0, 0, 0};
  if (!put(placeholder, 4)) fail(msg::kStreamLengthPlaceholderFailed);
}

void CSwfFileOutStream::fail(const char* message) {
  failed = true;
  throw CStreamException(message);
}

void CSwfFileOutStream::checkOpen() {
  if (!file) throw CStreamException(msg::kStreamNotOpen);
}

bool CSwfFileOutStream::put(const void* data, size_t length) {
  if (holding) {
    if (fileBytes + held.size() + length <= kFileBufferSize) {
      const unsigned char* bytes = static_cast<const unsigned char*>(data);
      held.insert(held.end(), bytes, bytes + length);
      return true;
    }
    // The buffer would go out now: so does what was held, first.
    if (!release()) return false;
  }
  return putToFile(data, length);
}

bool CSwfFileOutStream::release() {
  holding = false;
  matched.reset();
  std::vector<unsigned char> bytes;
  bytes.swap(held);
  return bytes.empty() || putToFile(bytes.data(), bytes.size());
}

void CSwfFileOutStream::matchLevel(int level) {
  checkOpen();
  if (compression != Compression::Zlib || level == Z_DEFAULT_COMPRESSION || level == 6 || !fileBuffer ||
      bodyBytes != 0 || holding) {
    return;
  }
  // At most the buffer is held, so the side output may be somewhat larger.
  matched.reset(new CMatchedLevel(level, 2 * kFileBufferSize));
  held.reserve(kFileBufferSize);
  holding = true;
}

bool CSwfFileOutStream::useMatchedLevel() {
  checkOpen();
  if (!holding || !matched) {
    if (holding && !release()) fail(failureText());
    return false;
  }
  holding = false;
  std::vector<unsigned char>().swap(held);
  // The default encoder goes unwritten; the side one writes here from now on.
  bodyEncoder = matched->takeOver(*this);
  return true;
}

bool CSwfFileOutStream::putToFile(const void* data, size_t length) {
  if (std::fwrite(data, 1, length, file.get()) != length) {
    const platform::SystemError error = platform::writeFailureOf(file.get());
    failed = true;
    diskFull = diskFull || error.diskFull;
    if (error.diskFull) {
      failure = msg::kStreamDiskFull;
    } else {
      char text[256];
      std::snprintf(text, sizeof text, msg::kStreamWriteError, error.code);
      failure = text;
    }
    return false;
  }
  fileBytes += length;
  return true;
}

const char* CSwfFileOutStream::failureText() const {
  // The uncompressed body has always named its buffer; where the system
  // names a full disk everywhere, it says that instead.
  if (compression == Compression::None && !saysDiskFull()) return msg::kStreamBufferWriteFailed;
  return failure.c_str();
}

bool CSwfFileOutStream::saysDiskFull() const { return diskFull && platform::namesDiskFullEverywhere(); }

const char* CSwfFileOutStream::flushFailure(const char* otherwise) {
  failed = true;
  diskFull = diskFull || platform::writeFailureOf(file.get()).diskFull;
  return saysDiskFull() ? msg::kStreamDiskFull : otherwise;
}

void CSwfFileOutStream::count(uint64_t length) {
  // An output that would reach 4 GiB cannot be described, so it is not
  // written on.
  if (bodyBytes + length + kHeaderSize > kMaxFileLength) {
    failed = true;
    throw CStreamException(msg::kStreamFileLengthLimit, true);
  }
  bodyBytes += length;
}

void CSwfFileOutStream::write(const void* data, uint32_t length) {
  checkOpen();
  count(length);
  try {
    bodyEncoder->encode(static_cast<const unsigned char*>(data), length);
  } catch (const CStreamException&) {
    failed = true;
    throw;
  }
  // A side stream that outgrew its use ends the holding back.
  if (matched && holding && !matched->encode(static_cast<const unsigned char*>(data), length) && !release()) {
    fail(failureText());
  }
}

void CSwfFileOutStream::appendEncoded(const void* data, size_t length, uint64_t bodyLength) {
  checkOpen();
  count(bodyLength);
  if (length != 0 && !put(data, length)) fail(failureText());
}

void CSwfFileOutStream::copyFrom(std::FILE* input) {
  checkOpen();
  uint64_t inputLeft = 0;
  if (compression != Compression::None || !platform::canCopyInKernel(input, file.get(), inputLeft)) return;

  // The kernel copies up to the last buffer boundary of the output before
  // its end; the rest goes through the buffer as usual. So a full disk is
  // met where a buffered copy meets it: in write before that boundary, in
  // commit after it. An output that cannot stay below 4 GiB fails in write
  // whatever is done: it is left to the chunks, so that it fails at the
  // same chunk as ever.
  const uint64_t start = fileBytes;
  uint64_t end = start + inputLeft;
  if (end > kMaxFileLength) return;
  end -= end % kFileBufferSize;
  if (end <= start) return;

  // The header and the first chunk go out before the kernel writes after them.
  if (std::fflush(file.get()) != 0) fail(flushFailure(msg::kStreamBufferWriteFailed));
  uint64_t copied = 0;
  const platform::KernelCopy outcome = platform::copyInKernel(input, file.get(), end - start, copied);
  count(copied);
  fileBytes += copied;
  if (outcome == platform::KernelCopy::OutputFailed) fail(msg::kStreamBufferWriteFailed);
}

void CSwfFileOutStream::commit() {
  checkOpen();
  // A commit that fails leaves the file to the destructor, unpatched.
  try {
    bodyEncoder->finish();
  } catch (const CStreamException&) {
    failed = true;
    throw;
  }
  // Left to the buffer now, as it always was; a failure shows in the seek.
  if (holding) release();
  const uint32_t fileLength = static_cast<uint32_t>(bodyBytes + kHeaderSize);
  const unsigned char patch[4] = {
      static_cast<unsigned char>(fileLength), static_cast<unsigned char>(fileLength >> 8),
      static_cast<unsigned char>(fileLength >> 16), static_cast<unsigned char>(fileLength >> 24)};
  // The seek flushes what stdio still buffers; an output that cannot seek
  // back (a pipe) must not get the length appended at its end instead.
  // Once a write has failed, bytes may be missing from the file, and it
  // must not get a FileLength claiming them.
  if (failed || std::ferror(file.get())) fail(saysDiskFull() ? msg::kStreamDiskFull : msg::kStreamLengthPatchFailed);
  if (std::fseek(file.get(), 4, SEEK_SET) != 0) fail(flushFailure(msg::kStreamLengthPatchFailed));
  if (std::fwrite(patch, 1, 4, file.get()) != 4) fail(msg::kStreamLengthPatchFailed);
  // A failed flush or close means the file on disk is not what was written.
  const bool flushed = std::fflush(file.get()) == 0;
  // Asked before the close, which leaves no file to ask about: the C
  // runtime may take the last bytes in the flush and fail them in the close.
  const bool roomless = platform::namesDiskFullEverywhere() &&
                        (diskFull || platform::writeFailureOf(file.get()).diskFull);
  const char* const reason = roomless ? msg::kStreamDiskFull : msg::kStreamCloseFailed;
  const bool closed = std::fclose(file.release()) == 0;
  if (!flushed || !closed) throw CStreamException(reason);
}
