#ifndef QUILLORN_DRIVER_INFLATE_DECODER_H
#define QUILLORN_DRIVER_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

/// Decodes the zlib stream of a "CWS" body into the conversion pass's chunk
/// buffer, one chunk of 1024 bytes at a time, reading the input in blocks of
/// 1024 bytes. Each operation prints its own report on failure and returns
/// false; the caller then ends the run with status 1.
class CInflateDecoder {
 public:
  static const uint32_t kBlockSize = 1024;

  /// `input` is positioned after the 8 header bytes; `chunk` holds
  /// kBlockSize bytes. `inputPath` names the input in reports.
  CInflateDecoder(FILE* input, unsigned char* chunk, const std::string& inputPath);
  CInflateDecoder(const CInflateDecoder&) = delete;
  CInflateDecoder& operator=(const CInflateDecoder&) = delete;
  ~CInflateDecoder();

  bool setup();
  /// Fills the chunk buffer from its start. @returns the byte count in
  /// `count`; `finished` is set with the last chunk (0 to 1024 bytes).
  bool next(uint32_t& count, bool& finished);
  bool shutdown();

 private:
  FILE* input;
  unsigned char* chunk;
  const std::string& inputPath;
  unsigned char block[kBlockSize];
  z_stream stream;
  bool live;  // zlib holds state between setup and shutdown
};

#endif  // QUILLORN_DRIVER_INFLATE_DECODER_H
