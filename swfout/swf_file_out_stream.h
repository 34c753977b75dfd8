#ifndef QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
#define QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "swfout/swf_out_stream.h"

/// The output stream on a C runtime FILE. The body length is counted while
/// the body passes through and patched into the header by terminate, so the
/// body is never held in memory.
class CSwfFileOutStream : public CSwfOutStream {
 public:
  static const uint32_t kBufferSize = 1024;
  /// The stdio buffer of the output file.
  static const size_t kFileBufferSize = 64 * 1024;

  CSwfFileOutStream();
  bool initialize(const char* path, uint8_t version, bool compressed) override;
  bool initialize(FILE* file, uint8_t version, bool compressed) override;
  bool isInitialized() override;
  bool write(const void* data, uint32_t length) override;
  bool terminate() override;
  ~CSwfFileOutStream() override;

 private:
  // The compressed body encoder (deflate_encoder.cpp). Each works only on
  // the pieces of state it is handed.
  static void setupDeflate(int& flushMode, z_stream& deflateStream,
                           unsigned char (&deflateOutput)[kBufferSize]);
  static void feedDeflate(const void* data, uint32_t length, int flushMode,
                          z_stream& deflateStream, unsigned char (&deflateInput)[kBufferSize],
                          unsigned char (&deflateOutput)[kBufferSize], FILE* file);
  static void finishDeflate(z_stream& deflateStream,
                            unsigned char (&deflateOutput)[kBufferSize], FILE* file);

  /// One fwrite of `length` one-byte items. @returns false on a short write.
  bool writeBytes(const void* data, size_t length);

  uint8_t version;
  bool initialized;
  bool compressed;
  FILE* file;
  std::unique_ptr<char[]> fileBuffer;  // outlives `file`: freed only after fclose
  int flushMode;
  unsigned char deflateInput[kBufferSize];
  unsigned char deflateOutput[kBufferSize];
  z_stream deflateStream;
  uint32_t bodyLength;
  bool terminated;
};

#endif  // QUILLORN_SWFOUT_SWF_FILE_OUT_STREAM_H
