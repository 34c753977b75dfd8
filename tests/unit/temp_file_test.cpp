#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/owned_file.h"
#include "tests/unit/file_io.h"

namespace {

using testutil::fileExists;

// Made, it is there; at the end of its scope it is gone, unless kept.
TEST(TempFile, GoesAtTheEndOfItsScopeUnlessKept) {
  for (const bool keep : {false, true}) {
    std::string path;
    {
      platform::COwnedFile file;
      ASSERT_TRUE(file.createTemporary().ok());
      path = file.path();
      ASSERT_TRUE(fileExists(path));
      ASSERT_TRUE(platform::writeAllAt(file.handle(), "whole", 5, 0));
      if (keep) file.keep();
    }
    EXPECT_EQ(fileExists(path), keep) << (keep ? "kept" : "not kept");
    if (keep) {
      EXPECT_EQ(testutil::readFile(path), testutil::Bytes({'w', 'h', 'o', 'l', 'e'}));
      std::filesystem::remove(path);
    }
  }
}

// Another file put under its name is another program's, and stays.
TEST(TempFile, LeavesAFileThatTookItsName) {
  std::string path;
  std::string moved;
  {
    platform::COwnedFile file;
    ASSERT_TRUE(file.createTemporary().ok());
    path = file.path();
    moved = path + ".moved";
    std::filesystem::rename(path, moved);
    testutil::writeFile(path, testutil::Bytes({'o', 't', 'h', 'e', 'r'}));
  }
  EXPECT_EQ(testutil::readFile(path), testutil::Bytes({'o', 't', 'h', 'e', 'r'}));
  std::filesystem::remove(path);
  std::filesystem::remove(moved);
}

}  // namespace
