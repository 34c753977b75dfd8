#ifndef QUILLORN_DRIVER_INPUT_HEADER_H
#define QUILLORN_DRIVER_INPUT_HEADER_H

#include <cstdint>
#include <cstdio>

/// What the signature says the body is.
enum class InputKind {
  Plain,  // "FWS"
  Zlib,   // "CWS"
  Lzma,   // "ZWS"
  NotMovie,  // any other start, a file shorter than the 8-byte header included
};

struct InputHeader {
  InputKind kind = InputKind::Plain;
  uint8_t version = 0;
  uint32_t fileLength = 0;  // as the header says; the conversion ignores it
};

/// Reads the 8-byte header from the start of `input`, leaving it at the
/// body. A file shorter than the 8-byte header is NotMovie. The FileLength
/// is only kept (for /L): the body is read to the end of the file.
/// @returns false only on a read error (a directory, for one).
bool readInputHeader(std::FILE* input, InputHeader& header);

#endif  // QUILLORN_DRIVER_INPUT_HEADER_H
