#ifndef QUILLORN_SWFOUT_SWF_OUT_STREAM_H
#define QUILLORN_SWFOUT_SWF_OUT_STREAM_H

#include <cstdint>
#include <cstdio>

/// Writes one SWF file: the 8-byte header, then the body in pieces, plain or
/// deflated, and finally the real FileLength. Every failure is thrown as
/// CStreamException; operations that return, return true.
///
/// The class is the interface and a forwarding facade at once: the public
/// constructor creates the one implementation, CSwfFileOutStream, and every
/// operation forwards to it.
class CSwfOutStream {
 public:
  CSwfOutStream();
  CSwfOutStream(const CSwfOutStream&) = delete;
  CSwfOutStream& operator=(const CSwfOutStream&) = delete;

  /// Creates the file at `path` (truncating one that exists) and writes the
  /// header with a FileLength of 0: "CWS" and a deflated body when
  /// `compressed`, else "FWS".
  virtual bool initialize(const char* path, uint8_t version, bool compressed);
  /// The same on a file opened already, which the stream then owns and
  /// closes (also when this throws). Bytes go from its current position.
  virtual bool initialize(FILE* file, uint8_t version, bool compressed);
  /// @returns whether initialize wrote the whole header.
  virtual bool isInitialized();
  /// Appends `length` body bytes from `data`.
  virtual bool write(const void* data, uint32_t length);
  /// Appends the rest of an uncompressed body straight from `input`, which
  /// is positioned at the next body byte, as far as the kernel can copy it
  /// and leaves `input` positioned after what was copied: the caller passes
  /// the rest through write as before. Does nothing for a compressed body
  /// or where the kernel cannot copy. Fails as write does.
  virtual bool copyFrom(std::FILE* input);
  /// A compressed body only, the splice: ends what was deflated so far on a
  /// byte boundary (Z_SYNC_FLUSH, not the last block) and joins it to an
  /// original deflate stream whose next block begins at bit `bit` of the
  /// zlib stream, whose byte `bit` / 8 is `shared`. From here on the body's
  /// compressed bytes are the original's, given to copySpliced, and the
  /// trailer is the one given to endSplice. @returns the Adler-32 of the
  /// body written so far. Fails as write does.
  virtual uint32_t spliceOriginal(uint64_t bit, unsigned char shared);
  /// Appends `length` bytes of the original stream, unchanged.
  virtual bool copySpliced(const unsigned char* bytes, uint32_t length);
  /// Counts `length` more body bytes, which the copied bytes decode to,
  /// against the 4 GiB limit and into FileLength.
  virtual bool countSpliced(uint32_t length);
  /// The Adler-32 of the whole body, which terminate writes as the trailer.
  virtual void endSplice(uint32_t adler);
  /// Finishes the body, writes FileLength and closes the file. Does nothing
  /// on a stream that was never opened or is already terminated.
  virtual bool terminate();

  /// Closes the file of a failed run without finishing it, so that its
  /// FileLength stays 0 and it never passes for a whole movie. Does nothing
  /// on a stream that was never opened or is already terminated.
  virtual void abandon();
  virtual ~CSwfOutStream();

 protected:
  /// For the implementation class: creates no further implementation.
  struct NoImplementation {};
  explicit CSwfOutStream(NoImplementation);

 private:
  CSwfOutStream* implementation;
};

#endif  // QUILLORN_SWFOUT_SWF_OUT_STREAM_H
