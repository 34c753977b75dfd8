// Test helper: a private temporary directory that cleans up after itself.
#ifndef QUILLORN_TESTS_UNIT_TEMP_DIR_H
#define QUILLORN_TESTS_UNIT_TEMP_DIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace testutil {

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

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_TEMP_DIR_H
