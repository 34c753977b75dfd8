#ifndef QUILLORN_SWF_INFLATE_DECODER_H
#define QUILLORN_SWF_INFLATE_DECODER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "swf/body_reader.h"
#include "swf/fast_inflater.h"
#include "swf/io_size.h"
#include "swf/splice_point.h"
#include "swf/tag_scan.h"

/// Decodes the zlib stream of a "CWS" body into chunks, reading the input
/// in blocks of kIoSize. The one place that inflates.
/// It stops at every deflate block boundary (Z_BLOCK) to note where it is,
/// so that, told what a conversion edited, it can end a chunk at the splice
/// point, from where it yields the rest of the original stream as its own
/// blocks (rest()), which the output copies instead of deflating them
/// again, and checks that rest as the output pulls it.
/// Where the build has a second inflater (fast_inflater.h) and the input is
/// a regular file, that one reads the rest after the splice point, and a
/// listing's whole body from the first block boundary past 32 KiB; zlib
/// finds the point, and judges every stream the second one does not find
/// sound.
class CInflateDecoder : public CBodyReader, private COriginalRest {
 public:
  /// `input` is positioned at the body, after the header. A decoder for a
  /// conversion (`spliceable`) neither splices nor hands over to the second
  /// inflater before it is told what the edit changed (edited). `restWatch`,
  /// where not null, is handed every body byte that the rest decodes to, in
  /// order (the revert's look for AS3 code).
  explicit CInflateDecoder(std::FILE* input, bool spliceable = false, CAbcWatch* restWatch = nullptr);
  CInflateDecoder(const CInflateDecoder&) = delete;
  CInflateDecoder& operator=(const CInflateDecoder&) = delete;
  ~CInflateDecoder() override;

  Result<> setup() override;
  Result<Chunk> next(unsigned char* chunk, uint32_t capacity) override;
  Result<> shutdown() override;

  /// From now on a chunk ends early at the first block boundary whose
  /// decoded offset is spliceTarget of the edit or more: the splice point.
  /// The boundary the last chunk ended at counts too.
  Result<> edited(const unsigned char* original, uint32_t count, const unsigned char* edited,
                  uint32_t editedCount) override;
  /// Once the last chunk ended at the splice point: the rest of the stream,
  /// which the output pulls while this decoder reads and checks it to its
  /// end (with the second inflater where there is one). It fails as next
  /// does, with the same reports.
  COriginalRest* rest() override { return spliced ? this : nullptr; }
  /// The level the stream's header says it was made at (levelOfZlibHeader),
  /// once the first chunk is read; Z_DEFAULT_COMPRESSION before or without it.
  int madeAtLevel() const override { return level; }

 private:
  const SplicePoint& point() const override { return splicePoint; }
  Result<RestBlock> nextBlock() override;
  uint32_t wholeAdler() const override { return adler; }
  uint64_t decodedAfterPoint() const override { return decodedAfter; }

  /// Where the reading of the rest stands.
  enum class RestPhase { Begin, Fast, Zlib, Done };
  /// Reads the rest on, into `queue`, by one read or one inflate call.
  Result<> readRestOn();
  /// The rest by zlib from where it stands, after `copied` bytes of the
  /// stream went to the queue already.
  void beginZlibRest(uint64_t copied);
  /// One inflate call of the rest by zlib.
  Result<> zlibRestStep();

  /// The report of zlib's failure `message`, with its text; `result` is
  /// zlib's: Z_MEM_ERROR is a want of memory, whatever `message`.
  Report zlibReport(MessageId message, int result = Z_OK) const;
  /// Reads the next block of input into `block`; fails on a read error.
  Result<> refill();
  /// One inflate call under Z_BLOCK, with the position noted afterwards.
  int inflateStep();
  /// Whether the position reached is the splice point; reads the next
  /// block when the shared byte is still to come, which may fail.
  Result<bool> checkSplicePoint();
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
  /// Starts the rest by the second inflater. @returns false where it
  /// cannot be started (zlib then reads the rest).
  bool beginFastRest();
  /// One step of the rest by the second inflater; where it stops on
  /// anything but a sound stream, zlib is brought back and reads on.
  Result<> fastRestStep();
  /// The block of input the second inflater has read whole goes to the
  /// queue, the count of what it decoded to first.
  void passFastBlock();
  /// Fills `chunk` on from `filled.count` by the second inflater, as next;
  /// fails on a failure to read. When it stopped, fastActive is cleared and
  /// zlib goes on after passing over `redo` bytes.
  Result<> nextFast(unsigned char* chunk, uint32_t capacity, Chunk& filled);
  /// Back to zlib where the second inflater began; fails when the input
  /// cannot be sought there or read again.
  Result<> backToZlib();
  /// Decodes and drops the `redo` bytes that were handed on already.
  Result<> passOverRedone();
  /// nextFast, and where the second inflater stopped, zlib brought back to
  /// where it is to go on. @returns whether the chunk is complete (the
  /// second inflater goes on, or the body ended), or the failure.
  Result<bool> readOnFast(unsigned char* chunk, uint32_t capacity, Chunk& filled);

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
  SplicePoint splicePoint;
  int level;
  uint32_t adler;         // once the rest ended: the whole body's
  uint64_t decodedAfter;  // once the rest ended: the length after the splice point
  CAbcWatch* restWatch;
  // The rest, as the output pulls it.
  RestPhase restPhase = RestPhase::Begin;
  std::optional<Report> restFailure;  // reading it failed: once the queue is taken, so does the rest
  CRestQueue queue;
  uint64_t restBefore = 0;   // totalOut at the splice point
  uint64_t restCounted = 0;  // body bytes the second inflater counted, which zlib passes over again
  std::optional<CCopyUpToTrailer> trailerCopy;  // zlib's copy of the rest
  std::optional<CLaggingCopy> laggingCopy;      // the second inflater's
  const unsigned char* fastBlockFrom = nullptr;   // the second inflater's block of input
  uint32_t fastBlockUsed = 0;
  uint64_t fastBlockDecoded = 0;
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
