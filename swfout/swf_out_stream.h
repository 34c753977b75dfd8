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
