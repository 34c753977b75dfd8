// The copy of a finished movie into an existing file, on real files through
// the platform layer.
#include "driver/marked_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/temp_files.h"
#include "tests/unit/test_bytes.h"

namespace {

using testutil::Bytes;

// A temporary file, open for reading and writing, deleted at the end.
class ScopedTempFile {
 public:
  ScopedTempFile() {
    platform::FileHandle created = platform::kNoFile;
    EXPECT_TRUE(platform::createTempFile(path, created));
    handle.reset(created);
  }
  ~ScopedTempFile() { platform::deleteTempFile(path, handle.get(), false); }

  platform::FileHandle get() const { return handle.get(); }

  void write(const Bytes& data) const {
    ASSERT_TRUE(platform::writeAllAt(handle.get(), reinterpret_cast<const char*>(data.data()), data.size(), 0));
  }

  Bytes read() const {
    platform::FileState state;
    EXPECT_TRUE(platform::stateOf(handle.get(), state));
    Bytes data(static_cast<size_t>(state.size));
    EXPECT_TRUE(data.empty() || platform::readAllAt(handle.get(), reinterpret_cast<char*>(data.data()), data.size(), 0));
    return data;
  }

 private:
  std::string path;
  platform::UniqueHandle handle;
};

// "FWS", Version 10, FileLength, then the body.
Bytes movie(const Bytes& body) {
  const uint32_t length = static_cast<uint32_t>(8 + body.size());
  Bytes data(length);
  data[0] = 'F';
  data[1] = 'W';
  data[2] = 'S';
  data[3] = 10;
  for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<unsigned char>(length >> (8 * i));
  for (size_t i = 0; i < body.size(); ++i) data[8 + i] = body[i];
  return data;
}

TEST(MarkedCopy, ReplacesALongerOrShorterFileByteForByte) {
  // Bodies below and above the size of one buffer of the copy.
  for (size_t bodySize : {size_t{0}, size_t{13}, size_t{200 * 1024}}) {
    for (size_t targetSize : {size_t{0}, size_t{5}, size_t{300 * 1024}}) {
      SCOPED_TRACE("body " + std::to_string(bodySize) + ", target " + std::to_string(targetSize));
      ScopedTempFile source;
      ScopedTempFile target;
      const Bytes wanted = movie(testutil::randomBytes(bodySize, 7));
      source.write(wanted);
      if (targetSize != 0) target.write(Bytes(targetSize, 'x'));
      EXPECT_TRUE(copyMarked(target.get(), source.get(), wanted.size()));
      EXPECT_EQ(target.read(), wanted);
    }
  }
}

TEST(MarkedCopy, LessThanAHeaderIsRefusedAndTheTargetKept) {
  ScopedTempFile source;
  ScopedTempFile target;
  source.write(Bytes{'F', 'W', 'S', 10, 7, 0, 0});
  const Bytes before(40, 'x');
  target.write(before);
  EXPECT_FALSE(copyMarked(target.get(), source.get(), 7));
  EXPECT_EQ(target.read(), before);
}

}  // namespace
