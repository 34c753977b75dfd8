#ifndef QUILLORN_SWF_ORIGINAL_REST_H
#define QUILLORN_SWF_ORIGINAL_REST_H

#include <cstdint>

/// Where a compressed body may stop being deflated again: a block boundary
/// of the original stream that is neither its start nor after its last
/// block.
struct SplicePoint {
  uint64_t decoded = 0;     // B: body bytes before the boundary
  uint64_t bit = 0;         // P: bit position of the next block in the zlib stream
  uint32_t adler = 1;       // Adler-32 of the original's first B body bytes
  unsigned char shared = 0; // the zlib stream's byte P / 8
};

/// Takes the original zlib stream after the splice point as it is checked.
class CSpliceSink {
 public:
  virtual ~CSpliceSink() = default;
  /// `length` bytes of the stream, unchanged, in order.
  virtual void copy(const unsigned char* bytes, uint32_t length) = 0;
  /// `length` more body bytes decoded.
  virtual void count(uint32_t length) = 0;
};

/// The original zlib stream after its splice point, as the inflater that
/// found the point reads and checks it. An interface: whichever inflater
/// checks the rest, the output takes it the same way.
class COriginalRest {
 public:
  /// Reads the rest of the stream to its end and checks it, handing `sink`
  /// every byte of it after the splice point's shared byte up to its
  /// Adler-32, and the count of what they decode to, each count before
  /// the bytes that follow it. Once. @returns false when the stream is
  /// damaged or cannot be read: the inflater's failure() says why. The sink's
  /// exceptions pass through.
  virtual bool copyTo(CSpliceSink& sink) = 0;
  /// After copyTo: the Adler-32 of the whole original body, as checked.
  virtual uint32_t wholeAdler() const = 0;
  /// After copyTo: the body bytes after the splice point.
  virtual uint64_t decodedAfterPoint() const = 0;

 protected:
  ~COriginalRest() = default;
};

#endif  // QUILLORN_SWF_ORIGINAL_REST_H
