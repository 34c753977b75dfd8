#ifndef QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
#define QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "result/result.h"
#include "swfout/body_encoder.h"
#include "swfout/body_length.h"
#include "swf/header.h"
#include "swf/original_rest.h"
#include "swfout/stdio_file.h"

class CLzmaEncoder;
class CStreamException;

/// The report of a failure of the output's own writing (ofOutput):
/// `message` saying `text`, with the system's error behind it, if any.
Report outputFailure(MessageId message, const std::string& text, int systemError = 0);

/// Writes one SWF file on a C runtime FILE: the header with a FileLength
/// of 0 (and, for ZWS, a compressed length of 0 and the LZMA properties),
/// the body through the encoder of its compression, and, only on commit(),
/// the real FileLength (and the compressed length). Until then the file never passes
/// for a whole movie: a stream destroyed uncommitted closes it with
/// FileLength 0, whatever went wrong. The body is never held in memory;
/// every body byte, however it is written, is counted and kept below the
/// 4 GiB that FileLength can describe. Every operation that can fail
/// returns the Report of the failure: the stream's text as the detail of
/// InitializeFailed (open), WriteFailed (write, copyFrom, writeRest) or
/// TerminateFailed (commit), with the system's error of the write that
/// failed; a body beyond what FileLength counts is BodyTooLong, whose
/// detail (the input) the caller names. A memory failure is thrown as
/// std::bad_alloc.
class CSwfFileOutStream final : private CEncodedSink {
 public:
  /// The stdio buffer of the output file.
  static const size_t kFileBufferSize = 64 * 1024;

  /// Writes the header into `file`, opened already (null: the open failed,
  /// which this reports), which the stream then owns and closes (also when
  /// it fails). Bytes go from its current position. Under
  /// Compression::Zlib, an `originalLevel` other than the default (-1, 6)
  /// says that the original stream the body may be spliced on to was made
  /// at that level, so the body's beginning is deflated at that level too,
  /// on the side (see CSplicingEncoder); where the stream has no buffer of
  /// its own, or the side stream cannot be made (short of memory), the body
  /// keeps the default level.
  static Result<std::unique_ptr<CSwfFileOutStream>> open(std::FILE* file, uint8_t version,
                                                         Compression compression, int originalLevel = -1);
  /// The same for a ZWS file, whose LZMA data is made with `lzma`'s
  /// properties; the body is about `expectedLength` bytes long.
  static Result<std::unique_ptr<CSwfFileOutStream>> open(std::FILE* file, uint8_t version, const LzmaHeader& lzma,
                                                         uint64_t expectedLength);
  CSwfFileOutStream(const CSwfFileOutStream&) = delete;
  CSwfFileOutStream& operator=(const CSwfFileOutStream&) = delete;
  /// Uncommitted: closes the file as it stands, FileLength 0.
  ~CSwfFileOutStream();

  /// Appends `length` body bytes through the encoder.
  Result<> write(const void* data, uint32_t length);
  /// Appends the rest of an uncompressed body straight from `input`, which
  /// is positioned at the next body byte, as far as the kernel can copy it,
  /// and leaves `input` positioned after what was copied: the caller passes
  /// the rest through write. Does nothing for a compressed body or where
  /// the kernel cannot copy. Fails as write does.
  Result<> copyFrom(std::FILE* input);

  /// Under Compression::Zlib: the body after what was written is the
  /// original stream's from its splice point on, pulled block by block from
  /// `rest` as its reader checks it, and the body is finished with it;
  /// commit() then only patches FileLength. Fails with the report of
  /// `rest` where that failed (its reader's, which the caller names); the
  /// output is then unfinished. Fails as write does too.
  Result<> writeRest(COriginalRest& rest);

  /// Under Compression::Lzma, before commit(): whether the LZMA data ends
  /// with an end marker (as it does unless told otherwise).
  void setLzmaEndMarker(bool endMarker);

  /// Finishes the body and flushes it, then, only once every byte before it
  /// is in the file, writes FileLength (for ZWS the compressed length too),
  /// flushes and closes the file. The
  /// stream takes nothing after it, whether it succeeded or not.
  Result<> commit();

  /// Body bytes so far: what FileLength will count after the header.
  uint64_t bodyLength() const { return bodyCounter.body(); }

 private:
  CSwfFileOutStream(std::FILE* file, Compression compression);
  /// The report of a failure the stream threw inside: a write's, or the
  /// body's that outgrew FileLength.
  Report writeFailure(const CStreamException& e) const;

  void start(uint8_t version, Compression compression, const LzmaHeader* lzma = nullptr,
             uint64_t expectedLength = 0, int originalLevel = -1);
  /// Counts `bytes` more body bytes, refusing what FileLength cannot hold.
  void count(uint64_t bytes);
  /// The stream after a failure: commit will fail too.
  [[noreturn]] void fail(const char* message);
  void checkOpen();
  // The operations, throwing CStreamException.
  void writeBody(const void* data, uint32_t length);
  void copyBody(std::FILE* input);
  Result<> spliceRest(COriginalRest& rest);
  void finishFile();

  bool put(const void* data, size_t length) override;
  /// The write itself.
  bool putToFile(const void* data, size_t length);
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
  CBodyLength bodyCounter;                    // outlives the encoder, which counts into it
  std::unique_ptr<CBodyEncoder> bodyEncoder;  // destroyed before `file` closes
  CLzmaEncoder* lzmaEncoder = nullptr;        // bodyEncoder, under Compression::Lzma
  uint64_t fileBytes = 0;  // bytes in the file so far: the header and the body as stored
  bool failed = false;     // a write failed: bytes may be missing, FileLength stays 0
  std::string failure;  // why the last put failed, in the system's words
  bool diskFull = false;    // a write failed for want of room
  int lastError = 0;    // the system's error of the last failed call
};

#endif  // QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
