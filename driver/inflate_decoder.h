#ifndef QUILLORN_DRIVER_INFLATE_DECODER_H
#define QUILLORN_DRIVER_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>

#include "driver/chunk_source.h"
#include "swfout/chunk_size.h"

/// Decodes the zlib stream of a "CWS" body into the conversion pass's chunk
/// buffer, one chunk at a time, reading the input in blocks of kChunkSize.
class CInflateDecoder : public CChunkSource {
 public:
  /// `input` is positioned after the 8 header bytes; `chunk` holds
  /// kChunkSize bytes.
  CInflateDecoder(std::FILE* input, unsigned char* chunk);
  CInflateDecoder(const CInflateDecoder&) = delete;
  CInflateDecoder& operator=(const CInflateDecoder&) = delete;
  ~CInflateDecoder() override;

  bool setup() override;
  bool next(uint32_t& count, bool& finished) override;
  bool shutdown() override;

 private:
  bool failWithZlibText(MessageId message);

  std::FILE* input;
  unsigned char* chunk;
  unsigned char block[kChunkSize];
  // A chunk of input is inflated into a chunk of output of the same size.
  static_assert(sizeof(block) == kChunkSize, "the input block must be one chunk");
  z_stream stream;
  bool live;  // zlib holds state between setup and shutdown
};

#endif  // QUILLORN_DRIVER_INFLATE_DECODER_H
