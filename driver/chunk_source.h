#ifndef QUILLORN_DRIVER_CHUNK_SOURCE_H
#define QUILLORN_DRIVER_CHUNK_SOURCE_H

#include <cstdint>
#include <cstdio>

#include "driver/report.h"

/// Where the conversion pass gets the body from, one chunk at a time, into
/// the buffer it is given with each call. Each operation @returns false on
/// failure, and failure() then says what failed.
class CChunkSource {
 public:
  virtual ~CChunkSource() = default;
  virtual bool setup() = 0;
  /// Fills `chunk` from its start with `count` bytes, as many as
  /// `capacity` unless the body ends first; `finished` is set with the last
  /// chunk, which may hold 0 bytes.
  virtual bool next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) = 0;
  virtual bool shutdown() = 0;
  const Report& failure() const { return lastFailure; }

 protected:
  bool fail(MessageId message, const char* detail = "", int systemError = 0) {
    lastFailure = Report{message, detail, systemError};
    return false;
  }

 private:
  Report lastFailure{MessageId::InputReadFailed, ""};
};

/// The body of an uncompressed file, as it stands.
class CPlainSource : public CChunkSource {
 public:
  /// `input` is positioned at the body.
  explicit CPlainSource(std::FILE* input) : input(input) {}
  bool setup() override { return true; }
  bool next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) override;
  bool shutdown() override { return true; }

 private:
  std::FILE* input;
};

/// Reads up to `count` bytes into `block`. @returns false on a read error,
/// which must not pass for the end of the file.
bool readBlock(std::FILE* input, unsigned char* block, uint32_t count, uint32_t& got);

#endif  // QUILLORN_DRIVER_CHUNK_SOURCE_H
