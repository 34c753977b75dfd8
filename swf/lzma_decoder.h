#ifndef QUILLORN_SWF_LZMA_DECODER_H
#define QUILLORN_SWF_LZMA_DECODER_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "swf/body_reader.h"
#include "swf/header.h"

/// Decodes the LZMA data of a "ZWS" body into chunks, through the LZMA
/// SDK's decoder. The body is as long as FileLength says, less the 8 header
/// bytes it counts; the data may end with an end marker or without one.
/// The data must decode to exactly that many bytes and end exactly where
/// the header's compressed length says; bytes after it are no part of the
/// movie. Its dictionary is allocated to the body's length where the
/// properties name a larger one (no match reaches back further than the
/// body's start), and grows to that size only as the body is decoded.
class CLzmaDecoder : public CBodyReader {
 public:
  /// `input` is positioned after the first 8 bytes of the header, which
  /// gave `fileLength`.
  CLzmaDecoder(std::FILE* input, uint32_t fileLength);
  CLzmaDecoder(const CLzmaDecoder&) = delete;
  CLzmaDecoder& operator=(const CLzmaDecoder&) = delete;
  ~CLzmaDecoder() override;

  /// Reads the rest of the header and makes the decoder: fails on a read
  /// error, and as damage (LzmaFailed, with its reason) where the header is cut
  /// or its properties or FileLength cannot be right, before any output is
  /// made. Throws std::bad_alloc without the memory for the dictionary.
  Result<> setup() override;
  /// Fails as setup() does, and as damage where the data does not decode
  /// to the body's end.
  Result<Chunk> next(unsigned char* chunk, uint32_t capacity) override;
  Result<> shutdown() override;

  const LzmaHeader* lzmaHeader() const override { return &header; }
  bool endsWithMarker() const override { return marker; }

 private:
  struct State;

  /// Reads the next block of the LZMA data; fails when there is none or on
  /// a read error.
  Result<> refill();
  /// The data ended with the body: it must end where the header says.
  Result<> checkEnd();

  std::FILE* input;
  uint32_t fileLength;
  LzmaHeader header;
  std::unique_ptr<State> state;
  bool marker = false;
};

#endif  // QUILLORN_SWF_LZMA_DECODER_H
