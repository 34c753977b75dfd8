#ifndef QUILLORN_SWFOUT_ZLIB_ENCODER_H
#define QUILLORN_SWFOUT_ZLIB_ENCODER_H

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "swfout/body_encoder.h"

/// "CWS": the body as one zlib stream, at the default level unless told
/// otherwise, drained through a small buffer of its own into the sink.
///
/// A body can also be finished by hand, as a splice finishes it: flush()
/// ends the deflated part on a byte boundary, putRaw() adds bytes that are
/// already compressed, and finishWithTrailer() ends the stream with the
/// caller's Adler-32 instead of deflate's.
class CZlibEncoder : public CBodyEncoder {
 public:
  /// Starts the compressor at `level`. Throws zlib's text when it cannot.
  explicit CZlibEncoder(CEncodedSink& sink, int level = Z_DEFAULT_COMPRESSION);
  CZlibEncoder(const CZlibEncoder&) = delete;
  CZlibEncoder& operator=(const CZlibEncoder&) = delete;
  ~CZlibEncoder() override;

  void encode(const unsigned char* data, size_t length) override;
  /// Z_SYNC_FLUSH: every byte taken so far is out, and the output ends on a
  /// byte boundary after an empty stored block; later bytes follow on
  /// directly.
  void flush();
  /// Z_FINISH: the last block and deflate's Adler-32.
  void finish() override;

  /// Writes `length` bytes straight after what deflate has put out; only
  /// after flush().
  void putRaw(const void* data, size_t length);
  /// The Adler-32 of the body bytes taken so far.
  uint32_t adler() const { return static_cast<uint32_t>(stream.adler); }
  /// Ends the zlib stream with `adler` (big-endian, as zlib stores it) in
  /// place of deflate's own end; only after flush() and what followed it.
  void finishWithTrailer(uint32_t adler);

 private:
  /// Runs deflate under `flush` until it has taken all input and, for
  /// Z_FINISH, ended the stream, writing each full buffer.
  void run(int flush);
  /// Writes what the buffer holds and makes it empty again; a failed write
  /// throws the sink's reason.
  void drain();
  void end();

  CEncodedSink& sink;
  z_stream stream;
  bool live;  // zlib holds state until finish or finishWithTrailer
  // Small on purpose: the bytes only pass on into the stdio buffer of the
  // file (CSwfFileOutStream::kFileBufferSize), so a larger one saves
  // nothing, and with it a full disk is met in the body's write that fills
  // the file's buffer, rather than at the last block in commit.
  unsigned char output[1024];
};

#endif  // QUILLORN_SWFOUT_ZLIB_ENCODER_H
