#ifndef QUILLORN_SWF_BODY_READER_H
#define QUILLORN_SWF_BODY_READER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "result/result.h"

class COriginalRest;
struct LzmaHeader;

/// A chunk a reader handed out: `count` bytes from the start of the
/// buffer it was given; `finished` with the last chunk, which may hold 0 bytes.
struct Chunk {
  uint32_t count = 0;
  bool finished = false;
};

/// What a reader passed over unread: `passed` bytes, fewer only at the end
/// of the body; `finished` when that is the end.
struct Passed {
  uint64_t passed = 0;
  bool finished = false;
};

/// The reports a reader makes where it fails. It knows no name for its
/// file: where the message names the input (InputReadFailed, LzmaFailed),
/// the detail is left empty for whoever reports it to fill with named().
/// The file could not be read; `systemError` says why (0: it no longer
/// holds what was read).
Report readFailure(int systemError);
/// zlib failed: `message` (InflateInitFailed, InflateFailed or
/// InflateEndFailed) with zlib's text, or the message table's stand-in
/// where zlib said nothing.
Report zlibFailure(MessageId message, const char* zlibText);

/// The body of a movie, from body offset 0, one chunk at a time into the
/// buffer it is given with each call: the one reader that the conversion
/// and the listing share. Each operation that can fail returns the Report
/// of what failed, made where it failed.
class CBodyReader {
 public:
  virtual ~CBodyReader() = default;
  virtual Result<> setup() = 0;
  /// Fills `chunk` from its start with as many bytes as `capacity` unless
  /// the body ends first.
  virtual Result<Chunk> next(unsigned char* chunk, uint32_t capacity) = 0;
  /// Passes over up to `count` bytes after those handed out so far without
  /// reading them, where the reader can. Nothing, passing over nothing,
  /// where it cannot: the bytes are then read and dropped. It never fails.
  virtual std::optional<Passed> seekOver(uint64_t count);
  /// The first part of a body that goes on after it, as read (`original`,
  /// `count` bytes) and as a conversion writes it (`edited`): a reader that
  /// can yield the rest of the body as the original's own compressed blocks
  /// ends a later chunk (or the last one) where no edit reaches any more,
  /// and rest() yields them from there. Nothing for the others.
  /// Fails as next does.
  virtual Result<> edited(const unsigned char* original, uint32_t count, const unsigned char* edited,
                          uint32_t editedCount);
  /// After a chunk that ended where the original's blocks go on unchanged:
  /// the rest of the body as those blocks; no chunk follows. Null while the
  /// body goes on in chunks, and for a reader that never yields its rest so.
  virtual COriginalRest* rest() { return nullptr; }
  /// The level the body's original compression names, which a stream made
  /// again may keep (zlib's, 1 to 9); -1 (the default level) where it names none.
  virtual int madeAtLevel() const { return -1; }
  /// An LZMA body's compressed length and properties, once setup() has read
  /// them, which a stream made again keeps; null for the others.
  virtual const LzmaHeader* lzmaHeader() const { return nullptr; }
  /// After the last chunk of an LZMA body: whether its data ended with an
  /// end marker, as the stream made again ends; false for the others.
  virtual bool endsWithMarker() const { return false; }
  virtual Result<> shutdown() = 0;
};

/// Once a tag was passed over, the plain reader reads the file in blocks of
/// this size, at offsets it divides: one block serves every tag header that
/// lies in it. Only a speed choice, measured in bench/RESULTS.md: a smaller
/// block makes a system call for nearly every small tag, a larger one reads
/// more of the large tags' bodies that the walk passes over.
const uint32_t kTagBlockSize = 4 * 1024;

/// The body of an uncompressed file, as it stands. Where the file is a
/// regular one of known size, what is passed over is never read, and each
/// read after it takes the kTagBlockSize block the body's offset lies in
/// (a read of a block or more takes just what is asked for);
/// elsewhere (a pipe, a device) what is passed over is read and dropped.
class CPlainReader : public CBodyReader {
 public:
  /// `input` is positioned at the body.
  explicit CPlainReader(std::FILE* input) : input(input) {}
  Result<> setup() override { return succeeded(); }
  Result<Chunk> next(unsigned char* chunk, uint32_t capacity) override;
  std::optional<Passed> seekOver(uint64_t count) override;
  Result<> shutdown() override { return succeeded(); }

 private:
  std::FILE* input;
  uint64_t delivered = 0;  // body bytes handed out or passed over
  bool sizeKnown = false;  // whether `sized` and `bodySize` were looked up
  bool sized = false;      // a regular file of `bodySize` body bytes
  uint64_t bodySize = 0;
  bool positioned = false;  // reads are made at `delivered`, past the stream's buffer
  // Once positioned, the block last read: `blockCount` bytes from file
  // offset `blockAt`, fewer than kTagBlockSize at the end of the file.
  std::unique_ptr<unsigned char[]> block;
  uint64_t blockAt = 0;
  uint32_t blockCount = 0;

  /// Reads `capacity` bytes at `delivered`, fewer only at the end of the
  /// file, through the block. @returns how many it read, or the read error.
  Result<uint32_t> readPositioned(unsigned char* chunk, uint32_t capacity);
};

/// A body as the listing walks it, from body offset 0: bytes read in order,
/// or passed over, through a reader whose first chunk was already handed
/// out (the one the conversion edits). Later chunks are kIoSize bytes, or what a read asks for; a
/// failure of the reader is the body's end, with failure() saying what failed.
class CBodyCursor {
 public:
  /// `chunk` holds kIoSize bytes and the first chunk, of `count` bytes, the
  /// last when `finished`.
  CBodyCursor(CBodyReader& reader, unsigned char* chunk, uint32_t count, bool finished);
  /// Reads up to `count` bytes into `bytes`. @returns how many were read:
  /// fewer only at the end of the body or after a failure.
  uint32_t read(unsigned char* bytes, uint32_t count);
  /// Passes over up to `count` bytes. @returns how many were passed over:
  /// fewer only at the end of the body or after a failure.
  uint64_t skip(uint64_t count);
  /// The body offset of the next byte: after skip(UINT64_MAX), the length of
  /// the body.
  uint64_t position() const { return consumed; }
  /// Succeeded while every read has; else the report of the first read
  /// that failed.
  Result<> status() const { return broken ? Result<>(*broken) : succeeded(); }

 private:
  /// The next chunk, of `wanted` bytes or kIoSize if fewer.
  bool refill(uint64_t wanted);

  CBodyReader& reader;
  unsigned char* chunk;
  uint32_t chunkCount;
  uint32_t offset = 0;  // of the next byte in the chunk
  bool finished;
  std::optional<Report> broken;
  uint64_t consumed = 0;
};

/// Reads up to `count` bytes into `block`. @returns how many it read, or
/// the read error, which must not pass for the end of the file.
Result<uint32_t> readBlock(std::FILE* input, unsigned char* block, uint32_t count);

#endif  // QUILLORN_SWF_BODY_READER_H
