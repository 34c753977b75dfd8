#ifndef QUILLORN_DRIVER_INFLATE_DECODER_H
#define QUILLORN_DRIVER_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/chunk_source.h"
#include "driver/splice_point.h"
#include "swfout/io_size.h"

/// Decodes the zlib stream of a "CWS" body into the conversion pass's
/// chunks, reading the input in blocks of kIoSize.
/// It stops at every deflate block boundary (Z_BLOCK) to note where it is,
/// so that once armed it can end a chunk at the splice point, from where
/// the rest of the original stream is copied instead of deflated again.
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

  /// From now on a chunk ends early at the first block boundary whose
  /// decoded offset is `target` or more: the splice point. The boundary the
  /// last chunk ended at counts too. @returns false on failure, as next.
  bool spliceFrom(uint64_t target);
  /// @returns whether the last chunk ended at the splice point; no chunk
  /// follows it then.
  bool atSplicePoint() const { return spliced; }
  const SplicePoint& splicePoint() const { return point; }
  /// The level the stream's header says it was made at (levelOfZlibHeader),
  /// once the first chunk is read; Z_DEFAULT_COMPRESSION before or without it.
  int madeAtLevel() const { return level; }
  /// After the splice point: inflates the rest of the stream to its end into
  /// `scratch` (`capacity` bytes, whose contents are of no use) and checks
  /// it, handing `sink` every byte of it after the splice point's shared
  /// byte up to its Adler-32, what they decode to and its count.
  /// `adler` gets the Adler-32 of the whole original body, `decoded` the
  /// length after the splice point. @returns false on failure, as next does;
  /// the sink's exceptions pass through.
  bool copyRest(CSpliceSink& sink, unsigned char* scratch, uint32_t capacity, uint32_t& adler,
                uint64_t& decoded);

 private:
  bool failWithZlibText(MessageId message);
  /// Reads the next block of input into `block`. @returns false on a read
  /// error.
  bool refill();
  /// One inflate call under Z_BLOCK, with the position noted afterwards.
  int inflateStep();
  /// Whether the position reached is the splice point; reads the next
  /// block when the shared byte is still to come.
  bool checkSplicePoint(bool& failed);

  std::FILE* input;
  std::unique_ptr<unsigned char[]> block;  // kIoSize bytes of input
  z_stream stream;
  bool live;  // zlib holds state between setup and shutdown
  // The position, counted here: zlib's totals are 32 bits on some systems.
  uint64_t totalIn;
  uint64_t totalOut;
  unsigned char lastTaken;  // the stream's byte totalIn - 1
  bool armed;
  uint64_t target;
  bool spliced;
  SplicePoint point;
  int level;
};

#endif  // QUILLORN_DRIVER_INFLATE_DECODER_H
