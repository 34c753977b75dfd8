// The copy of a finished movie into an existing file, on real files through
// the platform layer.
#include "driver/marked_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/owned_file.h"
#include "tests/unit/test_bytes.h"

namespace {

using testutil::Bytes;

const platform::LastCheck kAsPinned = [] { return true; };
const platform::Reserve kRoom = [] { return true; };

// A temporary file, open for reading and writing, deleted at the end.
class ScopedTempFile {
 public:
  ScopedTempFile() { EXPECT_TRUE(file.createTemporary().ok()); }

  platform::FileHandle get() const { return file.handle(); }

  void write(const Bytes& data) const {
    ASSERT_TRUE(platform::writeAllAt(get(), reinterpret_cast<const char*>(data.data()), data.size(), 0));
  }

  Bytes read() const {
    const Result<platform::FileState> read = platform::stateOf(get());
    EXPECT_TRUE(read.ok());
    const platform::FileState state = read.ok() ? *read : platform::FileState();
    Bytes data(static_cast<size_t>(state.size));
    EXPECT_TRUE(data.empty() || platform::readAllAt(get(), reinterpret_cast<char*>(data.data()), data.size(), 0));
    return data;
  }

 private:
  platform::COwnedFile file;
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
      EXPECT_EQ(copyMarked(target.get(), target.get(), source.get(), wanted.size(), kAsPinned, kRoom),
                platform::CopyOutcome::Copied);
      EXPECT_EQ(target.read(), wanted);
    }
  }
}

TEST(MarkedCopy, AFileOfTheSameLengthGetsOnlyWhatDiffers) {
  // Bytes apart within one block (a Version and a flags edit), in two
  // blocks, and none at all.
  const Bytes wanted = movie(testutil::randomBytes(20000, 3));
  for (const std::vector<size_t>& edits :
       {std::vector<size_t>{3, 23}, std::vector<size_t>{3, 9000}, std::vector<size_t>{}}) {
    SCOPED_TRACE(edits.size() == 2 ? std::to_string(edits[1]) : "none");
    ScopedTempFile source;
    ScopedTempFile target;
    source.write(wanted);
    Bytes old = wanted;
    for (size_t at : edits) old[at] ^= 0x55;
    target.write(old);
    EXPECT_EQ(copyMarked(target.get(), target.get(), source.get(), wanted.size(), kAsPinned, kRoom), platform::CopyOutcome::Copied);
    EXPECT_EQ(target.read(), wanted);
  }
}

TEST(MarkedCopy, AFileThatDoesNotReadBackAsTheResultStaysMarked) {
  // What `current` reads stands for another program's bytes in the file.
  ScopedTempFile source;
  ScopedTempFile target;
  ScopedTempFile other;
  const Bytes wanted = movie(testutil::randomBytes(9000, 5));
  source.write(wanted);
  target.write(Bytes(100, 'x'));
  other.write(Bytes(wanted.size() + 10, 'y'));
  EXPECT_EQ(copyMarked(target.get(), other.get(), source.get(), wanted.size(), kAsPinned, kRoom), platform::CopyOutcome::Changed);
  const Bytes now = target.read();
  ASSERT_GE(now.size(), 8u);
  EXPECT_EQ(Bytes(now.begin() + 4, now.begin() + 8), Bytes(4, 0));
}

TEST(MarkedCopy, AnInputChangedBeforeTheFirstWriteIsLeftAlone) {
  // Same length (one block, or more) and another length.
  const Bytes wanted = movie(testutil::randomBytes(20000, 9));
  for (size_t targetSize : {wanted.size(), wanted.size() + 1}) {
    SCOPED_TRACE(targetSize);
    ScopedTempFile source;
    ScopedTempFile target;
    source.write(wanted);
    Bytes old = wanted;
    old.resize(targetSize);
    old[3] ^= 1;
    old[15000] ^= 1;
    target.write(old);
    EXPECT_EQ(copyMarked(target.get(), target.get(), source.get(), wanted.size(), [] { return false; }, kRoom),
              platform::CopyOutcome::Changed);
    EXPECT_EQ(target.read(), old);
  }
}

TEST(MarkedCopy, LessThanAHeaderIsRefusedAndTheTargetKept) {
  ScopedTempFile source;
  ScopedTempFile target;
  source.write(Bytes{'F', 'W', 'S', 10, 7, 0, 0});
  const Bytes before(40, 'x');
  target.write(before);
  EXPECT_EQ(copyMarked(target.get(), target.get(), source.get(), 7, kAsPinned, kRoom), platform::CopyOutcome::Failed);
  EXPECT_EQ(target.read(), before);
}

}  // namespace
