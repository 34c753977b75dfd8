// Small builders of SWF body bytes for the unit tests.
#ifndef QUILLORN_TESTS_UNIT_SWF_BYTES_H
#define QUILLORN_TESTS_UNIT_SWF_BYTES_H

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace swfbytes {

using Bytes = std::vector<unsigned char>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

/// A 2-byte tag header: code in the top 10 bits, length in the low 6.
inline Bytes shortHeader(uint32_t code, uint32_t length) {
  const uint32_t value = code << 6 | length;
  return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
}

/// A 6-byte tag header: length 0x3F, then the real length in 32 bits.
inline Bytes longHeader(uint32_t code, uint32_t length) {
  Bytes header = shortHeader(code, 0x3F);
  for (int shift = 0; shift < 32; shift += 8) header.push_back(static_cast<unsigned char>(length >> shift));
  return header;
}

/// A body's first 13 bytes: a RECT of 15 bits (9 bytes), then FrameRate
/// and FrameCount, so that the first tag is at 13.
const Bytes kFrame = {0b01111'000, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x18, 0x01, 0x00};
const Bytes kEnd = shortHeader(0, 0);
const Bytes kShowFrame = shortHeader(1, 0);

}  // namespace swfbytes

#endif  // QUILLORN_TESTS_UNIT_SWF_BYTES_H
