#ifndef QUILLORN_SWFOUT_SPLICING_ENCODER_H
#define QUILLORN_SWFOUT_SPLICING_ENCODER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "swfout/body_encoder.h"
#include "swfout/body_length.h"
#include "swfout/matched_level.h"
#include "swf/original_rest.h"
#include "swfout/zlib_encoder.h"

/// "CWS": the body as one zlib stream at the default level, which can take
/// the rest of an original stream on unchanged from a splice point.
///
/// Told the level the original was made at, it deflates the body's
/// beginning at that level too, on the side, and holds the default-level
/// output back for as long as the file's buffer would have held it anyway:
/// a spliced body then begins at the original's level and keeps the
/// original's size, and a body deflated whole is the default stream, the
/// file seeing the same writes whichever comes of it.
class CSplicingEncoder : public CBodyEncoder, private CEncodedSink {
 public:
  /// Writes into `file`, whose buffer takes `fileBuffer` bytes before it
  /// goes out (0: no buffer of its own, nothing is held back); counts the
  /// bytes an original's rest stands for in `length`, which must outlive
  /// this encoder. Throws zlib's text when it cannot start.
  CSplicingEncoder(CEncodedSink& file, CBodyLength& length, size_t fileBuffer);
  CSplicingEncoder(const CSplicingEncoder&) = delete;
  CSplicingEncoder& operator=(const CSplicingEncoder&) = delete;
  /// What is still held back goes out, as it would have from the buffer.
  ~CSplicingEncoder() override;

  void encode(const unsigned char* data, size_t length) override;
  /// Ends the stream unless a splice ended it already; what is held back
  /// goes out then, and a failed write of it shows only in the file's sink
  /// (which the stream checks before it patches FileLength).
  void finish() override;

  /// Before the first body byte, with `written` bytes in the file's buffer
  /// already: deflates the body at `level` on the side from now on. Does
  /// nothing for the default level, without a buffer, or once begun.
  void matchLevel(int level, uint64_t written) override;
  /// Ends the body with the original's rest from its point: the body begins
  /// at the matched level where that is still possible (nothing of it
  /// written yet and the side stream whole), the deflated part is flushed
  /// and joined on to the original's next block, the original's blocks
  /// follow unchanged, each counted before its bytes go out, and the stream
  /// ends with the joined body's Adler-32. Fails with the report of `rest`
  /// where that failed; the body is unfinished then. Throws what the
  /// file's writes or the count throw.
  Result<> splice(COriginalRest& rest) override;

 private:
  // The file's sink, through the holding back.
  bool put(const void* data, size_t length) override;
  const char* failureText() const override;

  /// Stops holding back: the side stream goes, the held bytes are written.
  /// @returns false when that write failed.
  bool release();
  /// The side stream's encoder takes over where it can.
  void useMatchedLevel();

  CEncodedSink& file;
  CBodyLength& length;
  size_t fileBuffer;
  size_t room;                               // what the buffer takes after what it held already
  std::unique_ptr<CMatchedLevel> matched;    // outlives the encoder it may hand over
  std::unique_ptr<CZlibEncoder> encoder;
  bool holding;  // the encoder's output is held back in `held`
  std::vector<unsigned char> held;
};

#endif  // QUILLORN_SWFOUT_SPLICING_ENCODER_H
