#include "swfout/swf_file_out_stream.h"

#include <new>

#include "messages/messages.h"
#include "platform/system_error.h"
#include "swf/little_endian.h"
#include "swfout/kernel_copy.h"
#include "swfout/lzma_encoder.h"
#include "swfout/splicing_encoder.h"
#include "swfout/stream_exception.h"

CSwfFileOutStream::CSwfFileOutStream(std::FILE* opened, Compression compression)
    : compression(compression), file(opened) {}

Report outputFailure(MessageId message, const std::string& text, int systemError) {
  Report failure{message, text, systemError};
  failure.ofOutput = true;
  return failure;
}

Result<std::unique_ptr<CSwfFileOutStream>> CSwfFileOutStream::open(std::FILE* opened, uint8_t version,
                                                                   Compression compression, int originalLevel) {
  std::unique_ptr<CSwfFileOutStream> stream(new CSwfFileOutStream(opened, compression));
  try {
    if (!stream->file) throw CStreamException(msg::kStreamOpenFailed);
    stream->start(version, compression, nullptr, 0, originalLevel);
  } catch (const CStreamException& e) {
    return outputFailure(MessageId::InitializeFailed, e.getMessage());
  }
  return stream;
}

Result<std::unique_ptr<CSwfFileOutStream>> CSwfFileOutStream::open(std::FILE* opened, uint8_t version,
                                                                   const LzmaHeader& lzma, uint64_t expectedLength) {
  std::unique_ptr<CSwfFileOutStream> stream(new CSwfFileOutStream(opened, Compression::Lzma));
  try {
    if (!stream->file) throw CStreamException(msg::kStreamOpenFailed);
    stream->start(version, Compression::Lzma, &lzma, expectedLength);
  } catch (const CStreamException& e) {
    return outputFailure(MessageId::InitializeFailed, e.getMessage());
  }
  return stream;
}

Report CSwfFileOutStream::writeFailure(const CStreamException& e) const {
  // An output that FileLength cannot describe is the input's refusal, not
  // a failed write: no other output could take it either.
  if (e.beyondFileLength()) return Report{MessageId::BodyTooLong, std::string()};
  return outputFailure(MessageId::WriteFailed, e.getMessage(), lastError);
}

Result<> CSwfFileOutStream::write(const void* data, uint32_t length) {
  try {
    writeBody(data, length);
  } catch (const CStreamException& e) {
    return writeFailure(e);
  }
  return succeeded();
}

Result<> CSwfFileOutStream::copyFrom(std::FILE* input) {
  try {
    copyBody(input);
  } catch (const CStreamException& e) {
    return writeFailure(e);
  }
  return succeeded();
}

Result<> CSwfFileOutStream::writeRest(COriginalRest& rest) {
  try {
    return spliceRest(rest);
  } catch (const CStreamException& e) {
    return writeFailure(e);
  }
}

Result<> CSwfFileOutStream::commit() {
  // Whatever failed, the length included, the file is not finished.
  try {
    finishFile();
  } catch (const CStreamException& e) {
    return outputFailure(MessageId::TerminateFailed, e.getMessage(), lastError);
  }
  return succeeded();
}

CSwfFileOutStream::~CSwfFileOutStream() {
  // The encoder goes first, while the stream it writes into is whole: what
  // it still holds back goes out as it would have from the buffer.
  bodyEncoder.reset();
}

void CSwfFileOutStream::start(uint8_t version, Compression compression, const LzmaHeader* lzma,
                              uint64_t expectedLength, int originalLevel) {
  // A large buffer makes one write call of many chunks; without the memory
  // the stream keeps the C runtime's own buffer.
  fileBuffer.reset(new (std::nothrow) char[kFileBufferSize]);
  if (fileBuffer) std::setvbuf(file.get(), fileBuffer.get(), _IOFBF, kFileBufferSize);

  // The encoder first: one that cannot be made leaves the file empty.
  const bool zlib = compression == Compression::Zlib;
  if (zlib) {
    bodyEncoder.reset(new CSplicingEncoder(*this, bodyCounter, fileBuffer ? kFileBufferSize : 0));
  } else if (lzma != nullptr) {
    lzmaEncoder = new CLzmaEncoder(*this, lzma->properties, expectedLength);
    bodyEncoder.reset(lzmaEncoder);
  } else {
    bodyEncoder.reset(new CPlainEncoder(*this));
  }
  // FileLength stays 0 until commit knows the body's length, and so does
  // the compressed length; the properties are the input's.
  LzmaHeader placeholder;
  if (lzma != nullptr) placeholder = *lzma;
  placeholder.compressedLength = 0;
  unsigned char header[kLzmaHeaderSize];
  const size_t size = writeHeader(header, compression, version, 0, lzma != nullptr ? &placeholder : nullptr);
  // Each part goes in its own write, so that a failure names what it cut.
  if (!put(header, kSignatureSize)) fail(msg::kStreamMagicWriteFailed);
  if (!put(header + kSignatureSize, 1)) fail(msg::kStreamVersionWriteFailed);
  if (!put(header + kFileLengthOffset, size - kFileLengthOffset)) fail(msg::kStreamLengthPlaceholderFailed);
  // The original's level is only a matter of size: where its side stream
  // cannot be had (no memory for it), the body is deflated at the default
  // level alone, which splices on as well.
  try {
    bodyEncoder->matchLevel(originalLevel, fileBytes);
  } catch (const CStreamException&) {
  } catch (const std::bad_alloc&) {
  }
}

void CSwfFileOutStream::setLzmaEndMarker(bool endMarker) {
  if (lzmaEncoder != nullptr) lzmaEncoder->setEndMarker(endMarker);
}

void CSwfFileOutStream::fail(const char* message) {
  failed = true;
  throw CStreamException(message);
}

void CSwfFileOutStream::checkOpen() {
  if (!file) throw CStreamException(msg::kStreamNotOpen);
}

bool CSwfFileOutStream::put(const void* data, size_t length) {
  // Nothing can be written once the file is closed.
  if (!file) return false;
  return putToFile(data, length);
}

Result<> CSwfFileOutStream::spliceRest(COriginalRest& rest) {
  checkOpen();
  try {
    return bodyEncoder->splice(rest);
  } catch (const CStreamException&) {
    failed = true;
    throw;
  }
}

bool CSwfFileOutStream::putToFile(const void* data, size_t length) {
  if (std::fwrite(data, 1, length, file.get()) != length) {
    const platform::SystemError error = platform::writeFailureOf(file.get());
    failed = true;
    if (error.code != 0) lastError = error.code;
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
  // An uncompressed body reaches the file only through the stdio buffer,
  // so its failure is the buffer's; where the system names a full disk
  // everywhere, it says that instead.
  if (compression == Compression::None && !saysDiskFull()) return msg::kStreamBufferWriteFailed;
  return failure.c_str();
}

bool CSwfFileOutStream::saysDiskFull() const { return diskFull && platform::namesDiskFullEverywhere(); }

const char* CSwfFileOutStream::flushFailure(const char* otherwise) {
  failed = true;
  const platform::SystemError error = platform::writeFailureOf(file.get());
  if (error.code != 0) lastError = error.code;
  diskFull = diskFull || error.diskFull;
  return saysDiskFull() ? msg::kStreamDiskFull : otherwise;
}

void CSwfFileOutStream::count(uint64_t bytes) {
  // An output that FileLength cannot describe is the input's refusal, not
  // a failed write: no other output could take it either.
  if (!bodyCounter.add(bytes)) {
    failed = true;
    throw CStreamException(msg::kStreamFileLengthLimit, true);
  }
}

void CSwfFileOutStream::writeBody(const void* data, uint32_t length) {
  checkOpen();
  count(length);
  try {
    bodyEncoder->encode(static_cast<const unsigned char*>(data), length);
  } catch (const CStreamException&) {
    failed = true;
    throw;
  }
}

void CSwfFileOutStream::copyBody(std::FILE* input) {
  checkOpen();
  if (compression != Compression::None) return;
  const BodyCopy copy = copyBodyInKernel(input, file.get(), fileBytes, kFileBufferSize);
  count(copy.copied);
  fileBytes += copy.copied;
  if (copy.outputFailed) fail(flushFailure(msg::kStreamBufferWriteFailed));
}

void CSwfFileOutStream::finishFile() {
  checkOpen();
  // A commit that fails leaves the file to the destructor, unpatched.
  try {
    bodyEncoder->finish();
  } catch (const CStreamException&) {
    failed = true;
    throw;
  }
  unsigned char patch[4];
  writeLittleEndian32(patch, bodyCounter.fileLength());
  // The LZMA data is what the file holds after its 17-byte header, counted
  // in 32 bits as FileLength is.
  const uint64_t dataLength = fileBytes > kLzmaHeaderSize ? fileBytes - kLzmaHeaderSize : 0;
  if (lzmaEncoder != nullptr && !fitsFileLength(dataLength)) {
    failed = true;
    throw CStreamException(msg::kStreamFileLengthLimit, true);
  }
  unsigned char dataPatch[4];
  writeLittleEndian32(dataPatch, static_cast<uint32_t>(dataLength));
  // Once a write has failed, bytes may be missing from the file, and it
  // must not get a FileLength claiming them.
  if (failed || std::ferror(file.get())) fail(saysDiskFull() ? msg::kStreamDiskFull : msg::kStreamLengthPatchFailed);
  // What stdio still buffers goes out first, and must all be in the file:
  // a C runtime whose seek drops a failed flush (Windows') would otherwise
  // patch the length over a file that lacks its last bytes. An output that
  // cannot seek back (a pipe) must not get the length appended at its end
  // instead.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) fail(flushFailure(msg::kStreamLengthPatchFailed));
  if (std::fseek(file.get(), kFileLengthOffset, SEEK_SET) != 0) fail(flushFailure(msg::kStreamLengthPatchFailed));
  if (std::fwrite(patch, 1, 4, file.get()) != 4) fail(msg::kStreamLengthPatchFailed);
  // Right after FileLength: the same write position.
  if (lzmaEncoder != nullptr && std::fwrite(dataPatch, 1, 4, file.get()) != 4) fail(msg::kStreamLengthPatchFailed);
  // A failed flush or close means the file on disk is not what was written.
  const bool flushed = std::fflush(file.get()) == 0;
  if (!flushed) lastError = platform::lastSystemError().code;
  // Asked before the close, which leaves no file to ask about: the C
  // runtime may take the last bytes in the flush and fail them in the close.
  const bool roomless = platform::namesDiskFullEverywhere() &&
                        (diskFull || platform::writeFailureOf(file.get()).diskFull);
  const char* const reason = roomless ? msg::kStreamDiskFull : msg::kStreamCloseFailed;
  const bool closed = std::fclose(file.release()) == 0;
  if (flushed && !closed) lastError = platform::lastSystemError().code;
  if (!flushed || !closed) throw CStreamException(reason);
}
