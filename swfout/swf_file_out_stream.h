#ifndef QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
#define QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "swfout/chunk_size.h"
#include "swfout/swf_out_stream.h"

/// The output stream on a C runtime FILE. The body length is counted while
/// the body passes through and patched into the header by terminate, so the
/// body is never held in memory.
class CSwfFileOutStream : public CSwfOutStream {
 public:
  /// The stdio buffer of the output file.
  static const size_t kFileBufferSize = 64 * 1024;

  CSwfFileOutStream();
  bool initialize(const char* path, uint8_t version, bool compressed) override;
  bool initialize(FILE* file, uint8_t version, bool compressed) override;
  bool isInitialized() override;
  bool write(const void* data, uint32_t length) override;
  bool copyFrom(std::FILE* input) override;
  uint32_t spliceOriginal(uint64_t bit, unsigned char shared) override;
  bool copySpliced(const unsigned char* bytes, uint32_t length) override;
  bool countSpliced(uint32_t length) override;
  void endSplice(uint32_t adler) override;
  bool terminate() override;
  void abandon() override;
  ~CSwfFileOutStream() override;

 private:
  // The compressed body encoder, defined in deflate_encoder.cpp: one zlib
  // stream through deflateInput and deflateOutput, written to `file`.
  /// Starts the compressor. Throws zlib's text when it cannot.
  void setupDeflate();
  /// Compresses `length` bytes (at most kChunkSize) under flushMode,
  /// writing every full deflateOutput.
  void feedDeflate(const void* data, uint32_t length);
  /// Writes what deflateOutput still holds and ends the compressor.
  void finishDeflate();
  /// Ends the compressor's output on a byte boundary, not as the last
  /// block, and writes it all.
  void syncFlushDeflate();

  /// Adds `length` to the body's length. Throws when FileLength could not
  /// count it.
  void countBody(uint32_t length);

  /// One fwrite of `length` one-byte items. @returns false on a short write.
  bool writeBytes(const void* data, size_t length);

  uint8_t version;
  bool initialized;
  bool compressed;
  FILE* file;
  std::unique_ptr<char[]> fileBuffer;  // outlives `file`: freed only after fclose
  int flushMode;
  unsigned char deflateInput[kChunkSize];
  unsigned char deflateOutput[kChunkSize];
  // One chunk of the pass is one feed of the compressor.
  static_assert(sizeof(deflateInput) == kChunkSize && sizeof(deflateOutput) == kChunkSize,
                "the encoder's buffers must be one chunk");
  z_stream deflateStream;
  bool deflateLive;  // zlib holds state between setupDeflate and finishDeflate
  uint32_t bodyLength;
  bool outputFailed;  // a kernel copy failed to write: FileLength stays 0
  bool spliced;       // the original stream goes on after the deflated part
  bool spliceEnded;   // and its new trailer is known
  uint32_t splicedAdler;
  bool terminated;
};

#endif  // QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
