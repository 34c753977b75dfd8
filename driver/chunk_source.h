#ifndef QUILLORN_DRIVER_CHUNK_SOURCE_H
#define QUILLORN_DRIVER_CHUNK_SOURCE_H

#include <cstdint>
#include <cstdio>

#include "driver/report.h"

/// Where the conversion pass gets the body from, one chunk of kChunkSize
/// bytes at a time, into the chunk buffer it was given. Each operation
/// @returns false on failure, and failure() then says what failed.
class CChunkSource {
 public:
  virtual ~CChunkSource() = default;
  virtual bool setup() = 0;
  /// Fills the chunk buffer from its start with `count` bytes; `finished`
  /// is set with the last chunk, which may hold 0 bytes.
  virtual bool next(uint32_t& count, bool& finished) = 0;
  virtual bool shutdown() = 0;
  const Report& failure() const { return lastFailure; }

 protected:
  bool fail(MessageId message, const char* detail = "") {
    lastFailure = Report{message, detail};
    return false;
  }

 private:
  Report lastFailure{MessageId::InputReadFailed, ""};
};

/// The body of an uncompressed file, as it stands.
class CPlainSource : public CChunkSource {
 public:
  /// `input` is positioned at the body; `chunk` holds kChunkSize bytes.
  CPlainSource(std::FILE* input, unsigned char* chunk) : input(input), chunk(chunk) {}
  bool setup() override { return true; }
  bool next(uint32_t& count, bool& finished) override;
  bool shutdown() override { return true; }

 private:
  std::FILE* input;
  unsigned char* chunk;
};

/// Reads up to `count` bytes into `block`. @returns false on a read error,
/// which must not pass for the end of the file.
bool readBlock(std::FILE* input, unsigned char* block, uint32_t count, uint32_t& got);

#endif  // QUILLORN_DRIVER_CHUNK_SOURCE_H
