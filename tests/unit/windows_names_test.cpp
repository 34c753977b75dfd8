// The Windows name services: WTF-8 inside, UTF-16 at the system, CP932 in
// messages.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "temp_dir.h"

namespace {

#ifdef _WIN32

TEST(WindowsNames, WideTextsBecomeWtf8WhereAnUnpairedSurrogateKeepsItsOwnForm) {
  EXPECT_EQ(platform::wtf8FromWide(L"\u8868\u00e9"), "\xe8\xa1\xa8\xc3\xa9");  // 表é
  EXPECT_EQ(platform::wtf8FromWide(L"\U0001F600"), "\xf0\x9f\x98\x80");
  const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
  EXPECT_EQ(platform::wtf8FromWide(lone), "a\xed\xa0\x80" "b");
}

TEST(WindowsNames, MessagesShowOneQuestionMarkForEachCharacterCp932Lacks) {
  // 表 is 0x95 0x5C in CP932; é, 한, ¥ and an emoji are not in it, and a
  // best fit would make e of é and a backslash of ¥.
  EXPECT_EQ(platform::displayPath("C:\\w\\\xe8\xa1\xa8.swf"), "C:\\w\\\x95\x5c.swf");
  EXPECT_EQ(platform::displayPath("r\xc3\xa9sum\xc3\xa9-\xed\x95\x9c-\xc2\xa5-\xf0\x9f\x98\x80.swf"),
            "r?sum?-?-?-?.swf");
  EXPECT_EQ(platform::displayPath("\\\\?\\C:\\long.swf"), "C:\\long.swf");
  EXPECT_EQ(platform::displayPath("\\\\?\\UNC\\server\\share\\a.swf"), "\\\\server\\share\\a.swf");
}

TEST(WindowsNames, ANameWithAnUnpairedSurrogateOpensExactlyThatFile) {
  testutil::ScopedTempDir dir;
  const Result<std::string> qualified = platform::qualifyPath(dir.path().string());
  ASSERT_TRUE(qualified.ok());
  const std::string folder = *qualified;
  const wchar_t name[] = {L'x', 0xDC00, L'.', L's', L'w', L'f', 0};
  const std::string path = folder + "\\" + platform::wtf8FromWide(name);
  const Result<std::FILE*> opened = platform::openFile(path, "wb");
  std::FILE* file = opened ? *opened : nullptr;
  if (file == nullptr) GTEST_SKIP() << "this file system holds no such name";
  std::fclose(file);
  EXPECT_TRUE(platform::pathExists(path).ok());
  EXPECT_FALSE(platform::pathExists(folder + "\\x?.swf").ok());
  EXPECT_TRUE(platform::deleteFile(path));
  EXPECT_FALSE(platform::pathExists(path).ok());
}

#endif

}  // namespace
