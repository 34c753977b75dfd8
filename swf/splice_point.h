#ifndef QUILLORN_SWF_SPLICE_POINT_H
#define QUILLORN_SWF_SPLICE_POINT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "swf/original_rest.h"

/// A deflate match reaches back at most this far: the original's blocks that
/// begin this far after the last edited byte decode to the original bytes
/// behind the edited prefix too.
const uint64_t kDeflateWindow = 32768;

/// Takes the original zlib stream after the splice point as the inflater
/// checks it.
class CSpliceSink {
 public:
  virtual ~CSpliceSink() = default;
  /// `length` bytes of the stream, unchanged, in order.
  virtual void copy(const unsigned char* bytes, uint32_t length) = 0;
  /// `length` more body bytes decoded.
  virtual void count(uint32_t length) = 0;
};

/// What the inflater has read of the rest and the output is still to take:
/// the counts and the bytes in the order they came, each count beginning a
/// block, each piece of bytes one block's (copied, as the input's buffer is
/// read again).
class CRestQueue : public CSpliceSink {
 public:
  void copy(const unsigned char* bytes, uint32_t length) override;
  void count(uint32_t length) override;
  /// Takes the oldest block (its bytes valid until the queue takes more);
  /// nothing when none is held.
  std::optional<RestBlock> take();
  /// Takes the memory for `pieces` counts and copies of `length` bytes in
  /// all now, so that a queue that never holds more needs none later.
  void reserve(size_t pieces, size_t length);

 private:
  struct Piece {
    uint64_t decoded = 0;
    size_t offset = 0;
    uint32_t length = 0;
  };
  std::vector<Piece> pieces;
  std::vector<unsigned char> bytes;
  size_t first = 0;  // the oldest piece not yet taken
};

/// Passes a stream's bytes on to a sink after the first `skip`, always
/// holding back the last four seen: at the end of a zlib stream they are
/// its Adler-32, which the splice replaces.
class CCopyUpToTrailer {
 public:
  CCopyUpToTrailer(CSpliceSink& sink, uint64_t skip) : sink(sink), skip(skip) {}
  /// The next `length` bytes of the stream.
  void take(const unsigned char* bytes, uint32_t length);

 private:
  static const uint32_t kTrailer = 4;
  CSpliceSink& sink;
  uint64_t skip;
  unsigned char held[kTrailer] = {};
  uint32_t heldCount = 0;
};

/// Passes a stream's bytes on to a sink after the first `skip`, holding
/// back the last kHeld seen until the stream's length is known: the second
/// inflater takes a few bytes beyond what it has decoded.
class CLaggingCopy {
 public:
  CLaggingCopy(CSpliceSink& sink, uint64_t skip) : sink(sink), skip(skip) {}
  void take(const unsigned char* bytes, uint32_t length);
  /// The stream's bytes before `end` that are still held go on.
  void finish(uint64_t end) { pass(held, heldCount, heldFrom, end); }
  uint64_t passed() const { return count; }

 private:
  static const uint32_t kHeld = 16;
  /// `length` bytes that begin at stream offset `from`, those in [skip, end).
  void pass(const unsigned char* bytes, uint32_t length, uint64_t from, uint64_t end);

  CSpliceSink& sink;
  uint64_t skip;
  unsigned char held[kHeld] = {};
  uint32_t heldCount = 0;
  uint64_t heldFrom = 0;  // the stream offset of held[0]
  uint64_t count = 0;
};

/// The first decoded offset at which the original stream may be spliced on
/// after the first chunk was edited from `original` (`count` bytes) into
/// `edited` (`editedCount` bytes: the chunk and the bytes written after it).
/// What the edit changed ends, in the original's offsets, where the two stop
/// matching from their ends; the window must lie behind that. An unchanged
/// chunk may be followed at once.
uint64_t spliceTarget(const unsigned char* original, uint32_t count, const unsigned char* edited,
                      uint32_t editedCount);

/// The level to deflate a spliced output's beginning at, from the second
/// byte of the original's zlib header, whose FLEVEL (its top two bits) says
/// how it was made: fastest 1, fast 5, default 6, maximum 9.
int levelOfZlibHeader(unsigned char flags);

#endif  // QUILLORN_SWF_SPLICE_POINT_H
