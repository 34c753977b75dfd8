#ifndef QUILLORN_SWF_INFLATE_DECODER_H
#define QUILLORN_SWF_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "swf/body_reader.h"
#include "swf/fast_inflater.h"
#include "swf/io_size.h"
#include "swf/splice_point.h"
#include "swf/tag_scan.h"

/// Decodes the zlib stream of a "CWS" body into chunks, reading the input
/// in blocks of kIoSize. The one place that inflates.
/// It stops at every deflate block boundary (Z_BLOCK) to note where it is,
/// so that once armed it can end a chunk at the splice point, from where
/// it hands the output the rest of the original stream to copy instead of
/// deflating it again, and checks that rest as it goes.
/// Where the build has a second inflater (fast_inflater.h) and the input is
/// a regular file, that one reads the rest after the splice point, and a
/// listing's whole body from the first block boundary past 32 KiB; zlib
/// finds the point, and judges every stream the second one does not find
/// sound.
class CInflateDecoder : public CBodyReader, private COriginalRest {
 public:
  /// `input` is positioned at the body, after the header.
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
  /// After the splice point: the rest of the stream, which the output
  /// copies while this decoder reads and checks it to its end (with the
  /// second inflater where there is one). It fails as next does: failure()
  /// then says why.
  COriginalRest& rest() { return *this; }
  /// Hands `watch` every body byte that the rest decodes to, in order (the
  /// revert's look for AS3 code); null, the default, hands them to none.
  void watchRest(CAbcWatch* watch) { restWatch = watch; }

 private:
  bool copyTo(CSpliceSink& sink) override;
  uint32_t wholeAdler() const override { return adler; }
  uint64_t decodedAfterPoint() const override { return decodedAfter; }

  /// `result` is zlib's: Z_MEM_ERROR is a want of memory, whatever `what`.
  bool failWithZlibText(BodyFailure::What what, int result = Z_OK);
  /// Reads the next block of input into `block`. @returns false on a read
  /// error.
  bool refill();
  /// One inflate call under Z_BLOCK, with the position noted afterwards.
  int inflateStep();
  /// Whether the position reached is the splice point; reads the next
  /// block when the shared byte is still to come.
  bool checkSplicePoint(bool& failed);
  /// Whether zlib stands at a block boundary after a whole window's worth
  /// of body, unarmed, with the second inflater not yet tried: from here a
  /// listing's whole body may be read by it.
  bool mayHandOver() const;

  // The hand-over to the second inflater (inflate_handover.cpp). Where it
  // stops on anything but a sound stream, the input is sought back to
  // where zlib stopped, and zlib reads the rest again, passing over what
  // was already handed on, so that its verdict and its message stand.
  /// Starts the second inflater where zlib stands. @returns false where
  /// there is none, or the input cannot be sought back.
  bool handOver();
  /// The rest of the stream by the second inflater, as copyTo; `copied` and
  /// `counted` say what reached `sink` when it returns false without
  /// `failed` (zlib must then go on).
  bool copyFast(CSpliceSink& sink, uint64_t& copied, uint64_t& counted, bool& failed);
  /// Fills `chunk` on from `filled` by the second inflater, as next.
  /// @returns false on a failure to read; when it stopped, fastActive is
  /// cleared and zlib goes on after passing over `redo` bytes.
  bool nextFast(unsigned char* chunk, uint32_t capacity, uint32_t& filled, bool& finished);
  /// Back to zlib where the second inflater began. @returns false when the
  /// input cannot be sought there.
  bool backToZlib();
  /// Decodes and drops the `redo` bytes that were handed on already.
  bool passOverRedone();
  /// nextFast, and where the second inflater stopped, zlib brought back to
  /// where it is to go on. @returns false on a failure; `done` is set where
  /// the chunk is complete (the second inflater goes on, or the body ended).
  bool readOnFast(unsigned char* chunk, uint32_t capacity, uint32_t& filled, bool& finished, bool& done);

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
  uint32_t adler;         // after copyTo: the whole body's
  uint64_t decodedAfter;  // after copyTo: the length after the splice point
  CAbcWatch* restWatch;
  bool seekable;  // a regular file: the input can be read again
  std::unique_ptr<CFastInflater> fast;
  bool fastTried;
  bool fastActive;
  uint32_t lastGot;         // the bytes the last refill read
  long blockAt;             // at the hand-over: the file offset of block[0]
  uint32_t blockOffset;     // and of zlib's next input byte in it
  uint32_t blockGot;        // and its length
  uint64_t handOverIn;      // totalIn then
  uint64_t redo;            // body bytes zlib passes over after taking back
  std::unique_ptr<unsigned char[]> scratch;  // kIoSize bytes, once needed
};

#endif  // QUILLORN_SWF_INFLATE_DECODER_H
