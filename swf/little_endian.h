#ifndef QUILLORN_SWF_LITTLE_ENDIAN_H
#define QUILLORN_SWF_LITTLE_ENDIAN_H

#include <cstdint>

/// Every number of the format is stored least significant byte first.
inline uint32_t readLittleEndian16(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

inline uint32_t readLittleEndian32(const unsigned char* bytes) {
  return readLittleEndian16(bytes) | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

/// Stores `value` in the 4 bytes at `bytes`, as readLittleEndian32 reads them.
inline void writeLittleEndian32(unsigned char* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

#endif  // QUILLORN_SWF_LITTLE_ENDIAN_H
