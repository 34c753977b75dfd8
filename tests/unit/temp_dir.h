// Test helpers: a private temporary directory and whole-file reads.
#ifndef QUILLORN_TESTS_UNIT_TEMP_DIR_H
#define QUILLORN_TESTS_UNIT_TEMP_DIR_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace testutil {

using Bytes = std::vector<unsigned char>;

/// A fresh, empty directory under the system's temporary directory,
/// removed with everything in it when the object goes.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::random_device seed;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("quillorn-unit-" + std::to_string(seed()) + "-" + std::to_string(attempt));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        dir = candidate;
        return;
      }
    }
    ADD_FAILURE() << "cannot create a temporary directory under " << base.string();
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir() {
    std::error_code error;
    if (!dir.empty()) std::filesystem::remove_all(dir, error);
  }

  const std::filesystem::path& path() const { return dir; }
  /// The path of `name` inside the directory, as the narrow text fopen takes.
  std::string file(const std::string& name) const { return (dir / name).string(); }
  /// The names of everything in the directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::filesystem::path dir;
};

inline bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

/// The whole content of the file at `path`; empty when it cannot be read.
inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  ASSERT_TRUE(out.good()) << path;
}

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

#endif  // QUILLORN_TESTS_UNIT_TEMP_DIR_H
