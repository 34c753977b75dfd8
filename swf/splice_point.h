#ifndef QUILLORN_SWF_SPLICE_POINT_H
#define QUILLORN_SWF_SPLICE_POINT_H

#include <cstdint>

#include "swf/original_rest.h"

/// A deflate match reaches back at most this far: the original's blocks that
/// begin this far after the last edited byte decode to the original bytes
/// behind the edited prefix too.
const uint64_t kDeflateWindow = 32768;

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
