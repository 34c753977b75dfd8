#ifndef QUILLORN_DRIVER_BODY_READER_H
#define QUILLORN_DRIVER_BODY_READER_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "driver/chunk_source.h"
#include "driver/report.h"

/// The body of a movie as the listing walks it, from body offset 0: bytes
/// read in order, or passed over. Both readers start with the first chunk
/// that the chunk source of the conversion produced.
class CBodyReader {
 public:
  virtual ~CBodyReader() = default;
  /// Reads up to `count` bytes into `bytes`. @returns how many were read:
  /// fewer only at the end of the body or after a failure.
  virtual uint32_t read(unsigned char* bytes, uint32_t count) = 0;
  /// Passes over up to `count` bytes. @returns how many were passed over:
  /// fewer only at the end of the body or after a failure.
  virtual uint64_t skip(uint64_t count) = 0;
  /// The body offset of the next byte: after skip(UINT64_MAX), the length of
  /// the body.
  uint64_t position() const { return consumed; }
  /// Whether reading failed; failure() then says how.
  bool failed() const { return broken; }
  const Report& failure() const { return lastFailure; }

 protected:
  uint64_t consumed = 0;
  bool broken = false;
  Report lastFailure{MessageId::InputReadFailed, ""};
};

/// An uncompressed body: the first chunk, then the file itself. Where the
/// file is a regular one of known size, each read takes just the bytes asked
/// for at the walk's offset, and what is passed over is never read;
/// elsewhere (a pipe, a device) the file is read in order, and what is
/// passed over is read and dropped.
class CPlainBody : public CBodyReader {
 public:
  /// `input` stands right after the first chunk, which holds `count` bytes
  /// and is the last when `finished`. `bodySize` is the length of the body
  /// when the file is regular (`sized`).
  CPlainBody(std::FILE* input, const unsigned char* chunk, uint32_t count, bool finished, bool sized,
             uint64_t bodySize);
  uint32_t read(unsigned char* bytes, uint32_t count) override;
  uint64_t skip(uint64_t count) override;

 private:
  bool fromFile(unsigned char* bytes, uint32_t count, uint32_t& got);

  std::FILE* input;
  const unsigned char* chunk;
  uint32_t chunkCount;
  bool finished;
  bool sized;
  uint64_t bodySize;
  std::unique_ptr<unsigned char[]> dropped;  // kIoSize bytes, once a skip must read
};

/// A compressed body, decoded through `source` into `chunk`, kIoSize bytes
/// at a time after the first chunk: a failure of zlib is the body's end,
/// with failure() saying so.
class CInflatedBody : public CBodyReader {
 public:
  /// `chunk` holds kIoSize bytes and the first chunk, of `count` bytes, the
  /// last when `finished`.
  CInflatedBody(CChunkSource& source, unsigned char* chunk, uint32_t count, bool finished);
  uint32_t read(unsigned char* bytes, uint32_t count) override;
  uint64_t skip(uint64_t count) override;

 private:
  bool refill();

  CChunkSource& source;
  unsigned char* chunk;
  uint32_t chunkCount;
  uint32_t offset = 0;  // of the next byte in the chunk
  bool finished;
};

#endif  // QUILLORN_DRIVER_BODY_READER_H
