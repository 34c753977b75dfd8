#ifndef QUILLORN_SWFOUT_LZMA_ENCODER_H
#define QUILLORN_SWFOUT_LZMA_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "swf/header.h"
#include "swfout/body_encoder.h"

/// "ZWS": the body as LZMA data, through the LZMA SDK's encoder, with the
/// properties of the input (lc, lp, pb and the dictionary size the header
/// names). The properties are the header's business: only the data after
/// them goes to the sink.
///
/// The SDK's encoder pulls its input; it runs on a thread of its own that
/// takes each piece that encode() hands it while encode() waits, so that
/// only one of the two ever runs and the sink is only written while the
/// caller waits for it.
class CLzmaEncoder : public CBodyEncoder {
 public:
  /// Starts the encoder for the `properties` of a ZWS header. The body is
  /// about `expectedLength` bytes: a dictionary larger than that, or than
  /// 64 MiB, is made only that large, which the data, decoded with the one
  /// the properties name, cannot tell. Throws CStreamException when it
  /// cannot start.
  CLzmaEncoder(CEncodedSink& sink, const unsigned char (&properties)[kLzmaPropertiesSize],
               uint64_t expectedLength);
  CLzmaEncoder(const CLzmaEncoder&) = delete;
  CLzmaEncoder& operator=(const CLzmaEncoder&) = delete;
  /// Unfinished: the encoder is stopped, and writes nothing more.
  ~CLzmaEncoder() override;

  void encode(const unsigned char* data, size_t length) override;
  /// Whether the data ends with an end marker; true unless told otherwise,
  /// before finish().
  void setEndMarker(bool endMarker);
  /// Ends the data (the end marker where there is one, the range coder's
  /// last bytes). Throws std::bad_alloc where the encoder ran out of memory.
  void finish() override;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker;
};

#endif  // QUILLORN_SWFOUT_LZMA_ENCODER_H
