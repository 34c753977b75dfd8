#ifndef QUILLORN_SWF_HEADER_H
#define QUILLORN_SWF_HEADER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "result/result.h"

/// How a movie's body is stored, as its signature says: "FWS" as it is,
/// "CWS" as one zlib stream, "ZWS" as LZMA. The same for what is read,
/// what is written and what is listed.
enum class Compression { None, Zlib, Lzma };

/// The three bytes that open a movie whose body is stored so.
const char* signatureOf(Compression compression);

/// The signature, the Version byte and the 32-bit FileLength: the body
/// begins this many bytes into the file.
const uint64_t kHeaderSize = 8;
/// The signature's bytes; the Version byte follows them.
const size_t kSignatureSize = 3;
/// Where FileLength stands in the header.
const long kFileLengthOffset = 4;
/// FileLength counts the whole file, header included, in 32 bits. In a
/// ZWS movie too it counts the uncompressed movie: 8 header bytes and the
/// decoded body.
const uint64_t kFileLengthLimit = 0xFFFFFFFFu;

/// Whether a 32-bit length of the header (FileLength, or the compressed
/// length of ZWS) can state `length`.
inline bool fitsFileLength(uint64_t length) { return length <= kFileLengthLimit; }

/// A ZWS header goes on after those 8 bytes: the 32-bit length of the LZMA
/// data that follows the properties, then the 5 LZMA property bytes (lc,
/// lp and pb in one, the dictionary size in four).
const long kCompressedLengthOffset = 8;
const uint32_t kLzmaPropertiesSize = 5;
const uint64_t kLzmaHeaderSize = kHeaderSize + 4 + kLzmaPropertiesSize;

/// What a ZWS header holds after the first 8 bytes.
struct LzmaHeader {
  uint32_t compressedLength = 0;  // the LZMA data after the properties, as the header says
  unsigned char properties[kLzmaPropertiesSize] = {};
};

struct Header {
  bool movie = false;  // false: any other start, a file shorter than the header included
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t fileLength = 0;  // as the header says; the conversion ignores it
};

/// The header in the `size` bytes at `bytes`, the start of a file; fewer
/// than kHeaderSize bytes are no movie.
Header parseHeader(const unsigned char* bytes, size_t size);

/// Whether the `size` bytes at `header`, the start of a file, are a movie's
/// header with FileLength 0: a file being written, or one whose writing was
/// cut off, since the real FileLength is written last.
bool isMarkedUnfinished(const unsigned char* header, size_t size);

/// Writes into `bytes` the header of a movie stored as `compression`:
/// signature, `version` and `fileLength`, and for ZWS (`lzma` given, for
/// ZWS only) its compressed length and properties after them.
/// @returns the bytes written: kHeaderSize, or kLzmaHeaderSize for ZWS.
size_t writeHeader(unsigned char* bytes, Compression compression, uint8_t version, uint32_t fileLength,
                   const LzmaHeader* lzma = nullptr);

/// Reads the header from the start of `input`, leaving it at the body. A
/// file shorter than the header is no movie. The FileLength is only kept
/// (for /L): the body is read to the end of the file.
/// Fails only on a read error (a directory, for one), as InputNotOpened
/// with the system's error, the input's name left to the caller.
Result<Header> readHeader(std::FILE* input);

/// Reads the 9 bytes of a ZWS header after the first 8 from `input`,
/// positioned there: nothing when the file ends first. Fails on a read
/// error (InputReadFailed, the input's name left to the caller).
Result<std::optional<LzmaHeader>> readLzmaHeader(std::FILE* input);

#endif  // QUILLORN_SWF_HEADER_H
