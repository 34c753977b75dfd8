#ifndef QUILLORN_DRIVER_INFLATE_DECODER_H
#define QUILLORN_DRIVER_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/chunk_source.h"
#include "swfout/io_size.h"

/// Decodes the zlib stream of a "CWS" body into the conversion pass's
/// chunks, reading the input in blocks of kIoSize.
class CInflateDecoder : public CChunkSource {
 public:
  /// `input` is positioned after the 8 header bytes.
  explicit CInflateDecoder(std::FILE* input);
  CInflateDecoder(const CInflateDecoder&) = delete;
  CInflateDecoder& operator=(const CInflateDecoder&) = delete;
  ~CInflateDecoder() override;

  bool setup() override;
  bool next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) override;
  bool shutdown() override;

 private:
  bool failWithZlibText(MessageId message);

  std::FILE* input;
  std::unique_ptr<unsigned char[]> block;  // kIoSize bytes of input
  z_stream stream;
  bool live;  // zlib holds state between setup and shutdown
};

#endif  // QUILLORN_DRIVER_INFLATE_DECODER_H
