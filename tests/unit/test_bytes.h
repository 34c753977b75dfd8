// Test helpers: byte strings to write, and reading fields out of them.
#ifndef QUILLORN_TESTS_UNIT_TEST_BYTES_H
#define QUILLORN_TESTS_UNIT_TEST_BYTES_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testutil {

using Bytes = std::vector<unsigned char>;

/// `count` bytes that deflate cannot shrink, the same for the same seed.
inline Bytes randomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes data(count);
  for (unsigned char& byte : data) byte = static_cast<unsigned char>(generator() >> 24);
  return data;
}

/// `count` bytes of repetitive text, which deflate shrinks a lot.
inline Bytes textBytes(size_t count) {
  static const char kLine[] = "DefineShape 12 PlaceObject2 depth=3 ShowFrame; ";
  Bytes data(count);
  for (size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(kLine[i % (sizeof kLine - 1)] + (i / 4096) % 3);
  return data;
}

inline uint32_t littleEndian32(const Bytes& data, size_t offset) {
  return static_cast<uint32_t>(data.at(offset)) | static_cast<uint32_t>(data.at(offset + 1)) << 8 |
         static_cast<uint32_t>(data.at(offset + 2)) << 16 |
         static_cast<uint32_t>(data.at(offset + 3)) << 24;
}

inline Bytes slice(const Bytes& data, size_t from, size_t count = SIZE_MAX) {
  if (from >= data.size()) return Bytes();
  const size_t end = count > data.size() - from ? data.size() : from + count;
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_TEST_BYTES_H
