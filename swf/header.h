#ifndef QUILLORN_SWF_HEADER_H
#define QUILLORN_SWF_HEADER_H

#include <cstdint>
#include <cstdio>

/// How a movie's body is stored, as its signature says: "FWS" as it is,
/// "CWS" as one zlib stream, "ZWS" as LZMA. The same for what is read,
/// what is written and what is listed.
enum class Compression { None, Zlib, Lzma };

/// The three bytes that open a movie whose body is stored so.
const char* signatureOf(Compression compression);

/// The signature, the Version byte and the 32-bit FileLength: the body
/// begins this many bytes into the file.
const uint64_t kHeaderSize = 8;
/// Where FileLength stands in the header.
const long kFileLengthOffset = 4;
/// FileLength counts the whole file, header included, in 32 bits.
const uint64_t kFileLengthLimit = 0xFFFFFFFFu;

struct Header {
  bool movie = false;  // false: any other start, a file shorter than the header included
  Compression compression = Compression::None;
  uint8_t version = 0;
  uint32_t fileLength = 0;  // as the header says; the conversion ignores it
};

/// Reads the header from the start of `input`, leaving it at the body. A
/// file shorter than the header is no movie. The FileLength is only kept
/// (for /L): the body is read to the end of the file.
/// @returns false only on a read error (a directory, for one).
bool readHeader(std::FILE* input, Header& header);

#endif  // QUILLORN_SWF_HEADER_H
