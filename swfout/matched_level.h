#ifndef QUILLORN_SWFOUT_MATCHED_LEVEL_H
#define QUILLORN_SWFOUT_MATCHED_LEVEL_H

#include <cstddef>
#include <memory>
#include <vector>

#include "swfout/body_encoder.h"
#include "swfout/zlib_encoder.h"

/// The body's beginning deflated a second time, at the level the input's
/// own stream was made with, its output kept in memory: a spliced output
/// can then begin at the original's level and so keep the original's size,
/// while an output that is deflated whole stays at the default level. Of use
/// only as long as the stream has not written its default output yet.
class CMatchedLevel final : private CEncodedSink {
 public:
  /// Starts a zlib stream at `level` whose output may grow to `limit`
  /// bytes. Throws zlib's text when it cannot.
  CMatchedLevel(int level, size_t limit);
  CMatchedLevel(const CMatchedLevel&) = delete;
  CMatchedLevel& operator=(const CMatchedLevel&) = delete;

  /// Takes the body bytes the stream's own encoder takes. @returns false
  /// once the output outgrew the limit or deflate failed: it is of no use
  /// then.
  bool encode(const unsigned char* data, size_t length);
  /// Hands the encoder over with everything it has put out so far written
  /// to `target`, and from now on writing there. This object must outlive
  /// the encoder it returns. Throws `target`'s reason when a write fails.
  std::unique_ptr<CZlibEncoder> takeOver(CEncodedSink& target);

 private:
  bool put(const void* data, size_t length) override;
  const char* failureText() const override;

  size_t limit;
  std::vector<unsigned char> held;
  CEncodedSink* target;  // after takeOver
  std::unique_ptr<CZlibEncoder> encoder;
};

#endif  // QUILLORN_SWFOUT_MATCHED_LEVEL_H
