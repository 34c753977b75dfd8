#ifndef QUILLORN_SWF_ORIGINAL_REST_H
#define QUILLORN_SWF_ORIGINAL_REST_H

#include <cstdint>

#include "result/result.h"

/// Where a compressed body may stop being deflated again: a block boundary
/// of the original stream that is neither its start nor after its last
/// block.
struct SplicePoint {
  uint64_t decoded = 0;     // B: body bytes before the boundary
  uint64_t bit = 0;         // P: bit position of the next block in the zlib stream
  uint32_t adler = 1;       // Adler-32 of the original's first B body bytes
  unsigned char shared = 0; // the zlib stream's byte P / 8
};

/// One block of the original stream after the splice point, as read and
/// checked: body bytes counted, then the stream's bytes that follow them.
struct RestBlock {
  uint64_t decoded = 0;                 // body bytes decoded, counted before `bytes`
  const unsigned char* bytes = nullptr; // the stream's next bytes, unchanged; valid until the next block
  uint32_t length = 0;
  uint32_t adler = 1;                   // the Adler-32 of the original body as far as it is decoded;
                                        // with the last block, the whole body's, as checked
  bool ended = false;                   // the last block: the stream's end was checked
};

/// The original zlib stream after its splice point, which the output pulls
/// block by block while the inflater that found the point reads and checks
/// it. Whichever inflater checks the rest, the output takes it the same way.
class COriginalRest {
 public:
  /// Where the rest begins.
  virtual const SplicePoint& point() const = 0;
  /// The next block: in order, every byte of the stream after the splice
  /// point's shared byte up to its Adler-32, and the counts of what they
  /// decode to; the last block is `ended`. Fails, with the report its
  /// inflater makes, when the stream is damaged or cannot be read; the
  /// blocks before it stand.
  virtual Result<RestBlock> nextBlock() = 0;
  /// Once ended: the Adler-32 of the whole original body, as checked.
  virtual uint32_t wholeAdler() const = 0;
  /// Once ended: the body bytes after the splice point.
  virtual uint64_t decodedAfterPoint() const = 0;

 protected:
  ~COriginalRest() = default;
};

#endif  // QUILLORN_SWF_ORIGINAL_REST_H
