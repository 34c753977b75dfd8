#ifndef QUILLORN_SWF_VERSION_H
#define QUILLORN_SWF_VERSION_H

#include <cstdint>

#include "swf/header.h"

/// The first Version whose movies a player may run as AVM2.
const unsigned kFirstAvm2Version = 9;

/// The Version gate: a conversion takes a movie below Version 9, a revert
/// one of 9 or more.
inline bool versionSuits(unsigned version, bool revert) {
  return revert ? version >= kFirstAvm2Version : version < kFirstAvm2Version;
}

/// The Version written: 8 by a revert; by a conversion 9, or the movie's
/// own where it already was 9 or more (as /A takes such movies).
inline uint8_t outputVersion(uint8_t version, bool revert) {
  return revert ? kFirstAvm2Version - 1 : version < kFirstAvm2Version ? kFirstAvm2Version : version;
}

/// The first Version whose movies may be stored as LZMA (ZWS).
const unsigned kFirstLzmaVersion = 13;

/// How the output of a movie stored as `input` is stored when its Version
/// is `version`: as the input, but a ZWS movie written below Version 13
/// (a revert, or a conversion to 9) goes out as CWS, since LZMA came into
/// the format with Version 13.
inline Compression outputCompression(Compression input, uint8_t version) {
  return input == Compression::Lzma && version < kFirstLzmaVersion ? Compression::Zlib : input;
}

#endif  // QUILLORN_SWF_VERSION_H
