#ifndef QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
#define QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "swfout/body_encoder.h"
#include "swfout/compression.h"
#include "swfout/matched_level.h"
#include "swfout/stdio_file.h"

/// Writes one SWF file on a C runtime FILE: the 8-byte header with a
/// FileLength of 0, the body through the encoder of its compression, and,
/// only on commit(), the real FileLength. Until then the file never passes
/// for a whole movie: a stream destroyed uncommitted closes it with
/// FileLength 0, whatever went wrong. The body is never held in memory;
/// every body byte, however it is written, is counted here and kept below
/// the 4 GiB that FileLength can describe. Every failure is thrown as
/// CStreamException (beyondFileLength() for that limit).
class CSwfFileOutStream : private CEncodedSink {
 public:
  /// The stdio buffer of the output file.
  static const size_t kFileBufferSize = 64 * 1024;
  /// FileLength counts the whole file, header included, in 32 bits.
  static const uint64_t kMaxFileLength = 0xFFFFFFFFu;

  /// Creates the file at `path` (truncating one that exists) and writes the
  /// header.
  CSwfFileOutStream(const std::string& path, uint8_t version, Compression compression);
  /// The same on a file opened already, which the stream then owns and
  /// closes (also when this throws). Bytes go from its current position.
  CSwfFileOutStream(std::FILE* file, uint8_t version, Compression compression);
  CSwfFileOutStream(const CSwfFileOutStream&) = delete;
  CSwfFileOutStream& operator=(const CSwfFileOutStream&) = delete;
  /// Uncommitted: closes the file as it stands, FileLength 0.
  ~CSwfFileOutStream();

  /// Appends `length` body bytes through the encoder.
  void write(const void* data, uint32_t length);
  /// Appends the rest of an uncompressed body straight from `input`, which
  /// is positioned at the next body byte, as far as the kernel can copy it,
  /// and leaves `input` positioned after what was copied: the caller passes
  /// the rest through write as before. Does nothing for a compressed body
  /// or where the kernel cannot copy.
  void copyFrom(std::FILE* input);
  /// Appends `length` bytes that are already encoded and stand for
  /// `bodyBytes` bytes of the body, past the encoder, which must have been
  /// flushed.
  void appendEncoded(const void* data, size_t length, uint64_t bodyBytes);
  /// The encoder of this stream's compression, for a caller that drives it
  /// itself (a CZlibEncoder under Compression::Zlib).
  CBodyEncoder& encoder() { return *bodyEncoder; }

  /// Under Compression::Zlib, before the first body byte: deflates the body
  /// at `level` too, on the side, and holds back the default-level output
  /// for as long as the file's buffer would have held it anyway, so that the
  /// file sees the same writes whichever comes of it. Does nothing for the
  /// default level, or where the stream has no buffer of its own.
  void matchLevel(int level);
  /// Makes the body begin at the level given to matchLevel where that is
  /// still possible: nothing of it written yet and the side stream whole.
  /// Its output then replaces the held one and its encoder becomes this
  /// stream's; otherwise what is held goes out as it is. @returns whether
  /// the level changed. Fails as write does.
  bool useMatchedLevel();

  /// Finishes the body, writes FileLength, flushes and closes the file. The
  /// stream takes nothing after it, whether it succeeded or not.
  void commit();

  /// Body bytes so far: what FileLength will count after the header.
  uint64_t bodyLength() const { return bodyBytes; }

 private:
  void start(uint8_t version, Compression compression);
  /// Counts `length` more body bytes, refusing what FileLength cannot hold.
  void count(uint64_t length);
  /// The stream after a failure: commit will fail too.
  [[noreturn]] void fail(const char* message);
  void checkOpen();

  bool put(const void* data, size_t length) override;
  /// The write itself, past any holding back.
  bool putToFile(const void* data, size_t length);
  /// Stops holding back: the side stream goes, the held bytes are written.
  /// @returns false when that write failed.
  bool release();
  const char* failureText() const override;
  /// Whether a full disk is what the reports name (see
  /// platform::namesDiskFullEverywhere).
  bool saysDiskFull() const;
  /// After a failed flush or seek: the full disk where it is named so,
  /// else `otherwise`.
  const char* flushFailure(const char* otherwise);

  Compression compression;
  std::unique_ptr<char[]> fileBuffer;  // outlives `file`: freed only after fclose
  StdioFile file;
  std::unique_ptr<CMatchedLevel> matched;     // outlives the encoder it may hand over
  std::unique_ptr<CBodyEncoder> bodyEncoder;  // destroyed before `file` closes
  bool holding;                     // the encoder's output is held back in `held`
  std::vector<unsigned char> held;
  uint64_t bodyBytes;
  uint64_t fileBytes;  // bytes in the file so far: the header and the body as stored
  bool failed;         // a write failed: bytes may be missing, FileLength stays 0
  std::string failure;  // why the last put failed, in the system's words
  bool diskFull;        // a write failed for want of room
};

#endif  // QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
