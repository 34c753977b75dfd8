#ifndef QUILLORN_SWF_BODY_READER_H
#define QUILLORN_SWF_BODY_READER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class COriginalRest;

/// Why an LZMA body does not decode.
enum class LzmaFault {
  None,
  Properties,        // the property bytes name no LZMA coder
  Damaged,           // the data does not decode
  EndsEarly,         // the file ends before the data does
  LengthDiffers,     // the data decodes to more or fewer bytes than FileLength counts
  CompressedLength,  // the data ends elsewhere than the header's compressed length says
};

/// Why reading a body failed. The reader knows no name for its file: whoever
/// reports the failure names it.
struct BodyFailure {
  enum class What {
    Read,         // the file could not be read; systemError says why
    InflateInit,  // zlib could not begin
    Inflate,      // the stream does not decode to its end: the body is damaged
    InflateEnd,   // zlib could not end
    OutOfMemory,  // zlib found no memory for its state
    Lzma,         // an LZMA body does not decode to its end; lzmaFault says why
  };
  What what = What::Read;
  std::string zlibText;  // what zlib said; empty when it said nothing
  int systemError = 0;   // the system's error behind a Read, 0 when none
  LzmaFault lzmaFault = LzmaFault::None;
};

/// The body of a movie, from body offset 0, one chunk at a time into the
/// buffer it is given with each call: the one reader that the conversion
/// and the listing share. Each operation @returns false on failure, and
/// failure() then says what failed.
class CBodyReader {
 public:
  virtual ~CBodyReader() = default;
  virtual bool setup() = 0;
  /// Fills `chunk` from its start with `count` bytes, as many as
  /// `capacity` unless the body ends first; `finished` is set with the last
  /// chunk, which may hold 0 bytes.
  virtual bool next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) = 0;
  /// Passes over up to `count` bytes after those handed out so far without
  /// reading them, where the reader can. @returns false, passing over
  /// nothing, where it cannot: the bytes are then read and dropped.
  /// `passed` is how many it passed over, fewer only at the end of the body;
  /// `finished` is set when that is the end.
  virtual bool seekOver(uint64_t count, uint64_t& passed, bool& finished);
  /// The first part of a body that goes on after it, as read (`original`,
  /// `count` bytes) and as a conversion writes it (`edited`): a reader that
  /// can yield the rest of the body as the original's own compressed blocks
  /// ends a later chunk (or the last one) where no edit reaches any more,
  /// and rest() yields them from there. Nothing for the others.
  /// @returns false on failure, as next.
  virtual bool edited(const unsigned char* original, uint32_t count, const unsigned char* edited,
                      uint32_t editedCount);
  /// After a chunk that ended where the original's blocks go on unchanged:
  /// the rest of the body as those blocks; no chunk follows. Null while the
  /// body goes on in chunks, and for a reader that never yields its rest so.
  virtual COriginalRest* rest() { return nullptr; }
  /// The level the body's original compression names, which a stream made
  /// again may keep (zlib's, 1 to 9); -1 (the default level) where it names none.
  virtual int madeAtLevel() const { return -1; }
  virtual bool shutdown() = 0;
  const BodyFailure& failure() const { return lastFailure; }

 protected:
  bool fail(BodyFailure::What what, const std::string& zlibText = std::string(), int systemError = 0) {
    lastFailure = BodyFailure{what, zlibText, systemError, LzmaFault::None};
    return false;
  }
  bool failLzma(LzmaFault fault) {
    lastFailure = BodyFailure{BodyFailure::What::Lzma, std::string(), 0, fault};
    return false;
  }

 private:
  BodyFailure lastFailure;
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
  bool setup() override { return true; }
  bool next(unsigned char* chunk, uint32_t capacity, uint32_t& count, bool& finished) override;
  bool seekOver(uint64_t count, uint64_t& passed, bool& finished) override;
  bool shutdown() override { return true; }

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
  /// file, through the block. @returns false on a read error.
  bool readPositioned(unsigned char* chunk, uint32_t capacity, uint32_t& count);
};

/// A body as the listing walks it, from body offset 0: bytes read in order,
/// or passed over, through a reader whose first chunk was already handed
/// out (the one the conversion edits). Later chunks are kIoSize bytes, or what a read asks for; a
/// failure of the reader is the body's end, with failed() saying so.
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
  /// Whether reading failed; failure() then says how.
  bool failed() const { return broken; }
  const BodyFailure& failure() const { return reader.failure(); }

 private:
  /// The next chunk, of `wanted` bytes or kIoSize if fewer.
  bool refill(uint64_t wanted);

  CBodyReader& reader;
  unsigned char* chunk;
  uint32_t chunkCount;
  uint32_t offset = 0;  // of the next byte in the chunk
  bool finished;
  bool broken = false;
  uint64_t consumed = 0;
};

/// Reads up to `count` bytes into `block`. @returns false on a read error,
/// which must not pass for the end of the file.
bool readBlock(std::FILE* input, unsigned char* block, uint32_t count, uint32_t& got);

#endif  // QUILLORN_SWF_BODY_READER_H
