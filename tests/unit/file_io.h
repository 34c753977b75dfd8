// Test helpers: whole files read and written at once.
#ifndef QUILLORN_TESTS_UNIT_FILE_IO_H
#define QUILLORN_TESTS_UNIT_FILE_IO_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/paths.h"
#include "tests/unit/test_bytes.h"

namespace testutil {

/// The file at `path`, created (or truncated) for writing, as the
/// conversion pass opens its output for a stream to own; null where it
/// cannot be.
inline std::FILE* createdFile(const std::string& path) {
  const Result<std::FILE*> file = platform::openFile(path, "wb");
  return file ? *file : nullptr;
}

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

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_FILE_IO_H
