// The SWF output stream through its facade, on real files: the header it
// writes, the body it passes through, its states, and what real write
// failures (a full device, a file size limit) make of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "swfout/swf_file_out_stream.h"
#include "tests/unit/file_size_limit.h"
#include "tests/unit/given_rest.h"
#include "tests/unit/limited_stream_run.h"
#include "tests/unit/stream_test_util.h"
#include "tests/unit/file_io.h"
#include "tests/unit/temp_dir.h"
#include "tests/unit/test_bytes.h"
#include "tests/unit/unfinished_output.h"

#ifndef _WIN32
#include <dirent.h>
#endif

namespace {

using testutil::Bytes;
using testutil::kReturned;
using testutil::outcomeOf;
using testutil::readFile;
using testutil::ScopedTempDir;

// The uncompressed file that a body should give.
Bytes fwsFile(uint8_t version, const Bytes& body) {
  const uint32_t length = static_cast<uint32_t>(body.size() + 8);
  Bytes file(8 + body.size());
  const unsigned char header[8] = {'F', 'W', 'S', version, static_cast<unsigned char>(length),
                                   static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length >> 16),
                                   static_cast<unsigned char>(length >> 24)};
  std::copy(header, header + 8, file.begin());
  std::copy(body.begin(), body.end(), file.begin() + 8);
  return file;
}

using testutil::moreThanBuffered;
using testutil::unpatchedPrefix;

// ---------------------------------------------------------------- layout

TEST(SwfOutStreamLayout, EmptyBodyIsTheHeaderAlone) {
  ScopedTempDir dir;
  for (uint8_t version : {9, 8, 0, 255}) {
    SCOPED_TRACE(static_cast<int>(version));
    const std::string path = dir.file("empty.swf");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), version, testutil::compressionOf(false));
    CSwfFileOutStream& stream = *held;
    testutil::succeed(stream.commit());
    EXPECT_EQ(readFile(path), (Bytes{'F', 'W', 'S', version, 0x08, 0x00, 0x00, 0x00}));
  }
}

// Pieces of every size the driver makes and a few it does not; the body
// must arrive unchanged and FileLength must count it.
TEST(SwfOutStreamLayout, BodyPassesUnchangedAndFileLengthCountsIt) {
  struct Plan {
    const char* name;
    std::vector<size_t> pieces;
  };
  const std::vector<Plan> plans = {
      {"1024 + 476", {1024, 476}},
      {"one byte", {1}},
      {"full chunks, then an empty last one", {1024, 1024, 1024, 0}},
      {"odd sizes", {7, 0, 1000, 3, 65536 + 3, 1}},
      {"one write larger than the stdio buffer", {moreThanBuffered()}},
  };
  ScopedTempDir dir;
  for (const Plan& plan : plans) {
    SCOPED_TRACE(plan.name);
    size_t total = 0;
    for (size_t piece : plan.pieces) total += piece;
    const Bytes body = testutil::randomBytes(total, static_cast<uint32_t>(total));
    const std::string path = dir.file("body.swf");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(false));
    CSwfFileOutStream& stream = *held;
    size_t done = 0;
    for (size_t piece : plan.pieces) {
      testutil::succeed(stream.write(body.data() + done, static_cast<uint32_t>(piece)));
      done += piece;
    }
    testutil::succeed(stream.commit());
    const Bytes file = readFile(path);
    EXPECT_EQ(file.size(), total + 8);
    EXPECT_TRUE(file == fwsFile(9, body)) << "the file differs from header + body";
  }
}

TEST(SwfOutStreamLayout, FifteenHundredBytesGiveFileLengthE4050000) {
  ScopedTempDir dir;
  const std::string path = dir.file("out.swf");
  testutil::writeSwf(path, 9, false, testutil::textBytes(1500), 1024);
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), 1508u);
  EXPECT_EQ(testutil::slice(file, 4, 4), (Bytes{0xE4, 0x05, 0x00, 0x00}));
}

// A write of no bytes, with or without data behind it, leaves no trace in
// either mode: the file equals the one written without it.
TEST(SwfOutStreamLayout, WriteOfNoBytesChangesNothing) {
  ScopedTempDir dir;
  const Bytes first = testutil::textBytes(1024);
  const Bytes second = testutil::randomBytes(300, 7);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const std::string plain = dir.file("plain.swf");
    const std::string withEmpty = dir.file("with-empty.swf");
    {
      const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(plain), 9, testutil::compressionOf(compressed));
      CSwfFileOutStream& stream = *held;
      testutil::succeed(stream.write(first.data(), 1024));
      testutil::succeed(stream.write(second.data(), 300));
      testutil::succeed(stream.commit());
    }
    {
      const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(withEmpty), 9, testutil::compressionOf(compressed));
      CSwfFileOutStream& stream = *held;
      testutil::succeed(stream.write(nullptr, 0));
      testutil::succeed(stream.write(first.data(), 1024));
      testutil::succeed(stream.write(second.data(), 0));
      testutil::succeed(stream.write(second.data(), 300));
      testutil::succeed(stream.write(nullptr, 0));
      testutil::succeed(stream.commit());
    }
    const Bytes expected = readFile(plain);
    EXPECT_EQ(testutil::littleEndian32(expected, 4), 1024u + 300u + 8u);
    EXPECT_TRUE(readFile(withEmpty) == expected);
  }
}

TEST(SwfOutStreamLayout, OpeningTruncatesAnExistingFile) {
  ScopedTempDir dir;
  const std::string path = dir.file("old.swf");
  testutil::writeFile(path, testutil::randomBytes(5000, 1));
  const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(false));
  CSwfFileOutStream& stream = *held;
  testutil::succeed(stream.commit());
  EXPECT_EQ(readFile(path), fwsFile(9, {}));
}

// A run that stops between the header and commit leaves FileLength 0 in
// whatever reached the file.
TEST(SwfOutStreamLayout, FileLengthIsZeroUntilCommit) {
  ScopedTempDir dir;
  const Bytes body = testutil::randomBytes(moreThanBuffered(), 3);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const std::string path = dir.file("growing.swf");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(compressed));
    CSwfFileOutStream& stream = *held;
    for (size_t done = 0; done < body.size(); done += 1024) {
      testutil::succeed(stream.write(body.data() + done, static_cast<uint32_t>(std::min<size_t>(1024, body.size() - done))));
    }
    const Bytes early = readFile(path);
    ASSERT_GE(early.size(), 8u) << "nothing reached the file before commit";
    EXPECT_EQ(testutil::slice(early, 0, 8),
              (Bytes{static_cast<unsigned char>(compressed ? 'C' : 'F'), 'W', 'S', 9, 0, 0, 0, 0}));
    testutil::succeed(stream.commit());
    EXPECT_EQ(testutil::littleEndian32(readFile(path), 4), body.size() + 8);
  }
}

// ----------------------------------------------------------------- states

TEST(SwfOutStreamState, FailedOpenFailsAndCreatesNothing) {
  ScopedTempDir dir;
  for (const std::string& bad : {dir.file("missing/out.swf"), dir.path().string()}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(outcomeOf(CSwfFileOutStream::open(testutil::createdFile(bad), 9, Compression::Zlib)), testutil::kOpenFailed);
  }
  EXPECT_FALSE(testutil::fileExists(dir.file("missing")));
}

TEST(SwfOutStreamState, CommittedStreamTakesNothingMore) {
  ScopedTempDir dir;
  const std::string path = dir.file("out.swf");
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(compressed));
    CSwfFileOutStream& stream = *held;
    testutil::succeed(stream.write("body", 4));
    testutil::succeed(stream.commit());
    // Neither a write nor a second commit touches the file: put other bytes
    // in place and see them stay.
    testutil::writeFile(path, {'k', 'e', 'p', 't'});
    EXPECT_EQ(outcomeOf(stream.write("more", 4)), testutil::kNotOpen);
    EXPECT_EQ(outcomeOf(stream.commit()), testutil::kNotOpen);
    EXPECT_EQ(readFile(path), (Bytes{'k', 'e', 'p', 't'}));
  }
}

// A stream that is not committed rolls back: whatever the body, its file
// is closed with FileLength 0, so that it never passes for a whole movie.
TEST(SwfOutStreamState, DestructionWithoutCommitLeavesFileLengthZero) {
  ScopedTempDir dir;
  for (size_t size : {size_t{0}, size_t{5000}, moreThanBuffered()}) {
    const Bytes body = testutil::randomBytes(size, static_cast<uint32_t>(size));
    for (bool compressed : {false, true}) {
      SCOPED_TRACE((compressed ? "CWS, " : "FWS, ") + std::to_string(size));
      const std::string path = dir.file("uncommitted.swf");
      {
        const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(compressed));
        CSwfFileOutStream& stream = *held;
        testutil::succeed(stream.write(body.data(), static_cast<uint32_t>(body.size())));
      }
      const Bytes left = readFile(path);
      ASSERT_GE(left.size(), 8u);
      EXPECT_EQ(testutil::littleEndian32(left, 4), 0u);
      if (!compressed) {
        // The whole body is in the file; only FileLength is missing.
        Bytes expected = fwsFile(9, body);
        std::fill(expected.begin() + 4, expected.begin() + 8, 0);
        EXPECT_TRUE(left == expected);
      }
    }
  }
}

// The 4 GiB limit counts body bytes however they come: here the rest of
// an original stream spliced on stands for all but the header's 8 bytes of
// 4 GiB, or for one byte more, which is refused; a write after a full
// count is refused too. A refusal leaves the stream unable to commit.
TEST(SwfOutStreamState, BodyReachingFourGibibytesIsRefused) {
  ScopedTempDir dir;
  const std::string path = dir.file("huge.swf");
  SplicePoint point;
  point.decoded = 4;
  point.shared = 0x03;  // a final empty block follows
  for (uint64_t rest : {uint64_t{0xFFFFFFFFu - 8 - 4}, uint64_t{0xFFFFFFFFu - 8 - 4 + 1}}) {
    SCOPED_TRACE(rest);
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, Compression::Zlib);
    CSwfFileOutStream& stream = *held;
    testutil::succeed(stream.write("head", 4));
    testutil::GivenRest original(point, {0x00}, rest, 1);
    const bool fits = rest + 4 + 8 == 0xFFFFFFFFu;
    EXPECT_EQ(outcomeOf(stream.writeRest(original)), fits ? kReturned : testutil::kFileLengthLimit);
    if (fits) {
      EXPECT_EQ(stream.bodyLength(), 0xFFFFFFFFu - 8);
      EXPECT_EQ(outcomeOf(stream.write("x", 1)), testutil::kFileLengthLimit);
    }
    EXPECT_EQ(outcomeOf(stream.commit()), testutil::kLengthPatchFailed);
  }
}

// ------------------------------------------------------- real failures

#ifndef _WIN32

size_t openDescriptors() {
  size_t count = 0;
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return 0;
  while (readdir(fds) != nullptr) ++count;
  closedir(fds);
  return count;
}

// /dev/full takes every byte into the stdio buffer and refuses it when the
// buffer is flushed: the first flush is the seek back to FileLength.
TEST(SwfOutStreamDeviceFull, FailureIsSeenAtCommit) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile("/dev/full"), 9, testutil::compressionOf(compressed));
    CSwfFileOutStream& stream = *held;
    EXPECT_EQ(outcomeOf(stream.write("small body", 10)), kReturned);
    EXPECT_EQ(outcomeOf(stream.commit()), testutil::kLengthPatchFailed);
  }
}

TEST(SwfOutStreamDeviceFull, WriteLargerThanTheBufferFailsAtOnce) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes body = testutil::randomBytes(moreThanBuffered(), 5);
  const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile("/dev/full"), 9, testutil::compressionOf(false));
  CSwfFileOutStream& stream = *held;
  EXPECT_EQ(outcomeOf(stream.write(body.data(), static_cast<uint32_t>(body.size()))),
            testutil::kBufferWriteFailed);
}

TEST(SwfOutStreamDeviceFull, CompressedBodyFailsInTheWriteThatFillsTheBuffer) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes body = testutil::randomBytes(moreThanBuffered(), 6);
  const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile("/dev/full"), 9, testutil::compressionOf(true));
  CSwfFileOutStream& stream = *held;
  std::string outcome = kReturned;
  size_t done = 0;
  for (; done < body.size() && outcome == kReturned; done += 1024) {
    outcome = outcomeOf(stream.write(body.data() + done, 1024));
  }
  EXPECT_EQ(outcome, testutil::kDiskFull);
  EXPECT_LT(done, body.size());
}

// A commit that failed leaves the file open; the destructor closes it.
TEST(SwfOutStreamDeviceFull, DestructionAfterAFailedCommitClosesTheFile) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const size_t before = openDescriptors();
    {
      const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile("/dev/full"), 9, testutil::compressionOf(compressed));
      CSwfFileOutStream& stream = *held;
      testutil::succeed(stream.write("body", 4));
      EXPECT_NE(outcomeOf(stream.commit()), kReturned);
      EXPECT_EQ(openDescriptors(), before + 1);
    }
    EXPECT_EQ(openDescriptors(), before);
  }
}

// Bytes lost in a failed flush are not written again, so every later
// commit fails the same way instead of patching a FileLength over the gap;
// the file stays open until destruction.
TEST(SwfOutStreamDeviceFull, CommitAfterALostFlushFailsAgain) {
  if (!testutil::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const size_t before = openDescriptors();
  const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile("/dev/full"), 9, testutil::compressionOf(false));
  CSwfFileOutStream& stream = *held;
  EXPECT_EQ(outcomeOf(stream.commit()), testutil::kLengthPatchFailed);
  EXPECT_EQ(outcomeOf(stream.commit()), testutil::kLengthPatchFailed);
  EXPECT_EQ(openDescriptors(), before + 1);
}

TEST(SwfOutStreamDescriptors, EveryWayOfEndingClosesTheFile) {
  ScopedTempDir dir;
  const std::string path = dir.file("out.swf");
  const size_t before = openDescriptors();
  {
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(true));
    CSwfFileOutStream& stream = *held;
    testutil::succeed(stream.commit());
    EXPECT_EQ(openDescriptors(), before);
  }
  {
    const std::unique_ptr<CSwfFileOutStream> held = testutil::openStream(testutil::createdFile(path), 9, testutil::compressionOf(true));
    CSwfFileOutStream& stream = *held;
    EXPECT_EQ(openDescriptors(), before + 1);
  }
  EXPECT_EQ(openDescriptors(), before);
  {
    EXPECT_NE(outcomeOf(CSwfFileOutStream::open(testutil::createdFile(dir.file("no/such.swf")), 9, Compression::None)),
              kReturned);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// --------------------------------------------- a file size limit (EFBIG)

using testutil::LimitedRun;

// Open, writes of `piece` bytes and commit under a limit, as the converter
// runs them; after a failure the stream is destroyed uncommitted.
LimitedRun runLimited(const std::string& path, bool compressed, const Bytes& body, size_t piece,
                      rlim_t limit) {
  return testutil::runLimitedStream(path, compressed, body, piece, limit);
}

// A file smaller than the stdio buffer reaches the disk only when
// commit seeks back to FileLength: wherever the limit falls, in the
// header, the body or the last bytes, commit reports the FileLength
// write, and the file keeps the limit's worth of bytes with FileLength 0,
// also once the destructor has tried again: a cut file must not claim the
// whole body's length.
TEST(SwfOutStreamFileSizeLimit, SmallFileFailsAtCommit) {
  ScopedTempDir dir;
  const std::string path = dir.file("limited.swf");
  const Bytes body = testutil::textBytes(2000);
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "CWS" : "FWS");
    const std::string reference = dir.file("reference.swf");
    testutil::writeSwf(reference, 9, compressed, body);
    const Bytes expected = readFile(reference);
    ASSERT_LT(expected.size(), static_cast<size_t>(BUFSIZ));
    for (size_t limit : {size_t{0}, size_t{3}, size_t{4}, size_t{7}, size_t{8}, size_t{9},
                         expected.size() / 2, expected.size() - 1}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      const LimitedRun run = runLimited(path, compressed, body, 1024, limit);
      EXPECT_EQ(run.outcomes, (std::vector<std::string>{"commit " + testutil::kLengthPatchFailed}));
      EXPECT_TRUE(run.file == unpatchedPrefix(expected, limit)) << "the file holds " << run.file.size() << " bytes";
    }
    // Room for exactly the file: it is complete, the patch included.
    const LimitedRun exact = runLimited(path, compressed, body, 1024, expected.size());
    EXPECT_EQ(exact.outcomes,
              (std::vector<std::string>{"commit " + kReturned}));
    EXPECT_TRUE(exact.file == expected);
  }
}

// An uncompressed body larger than the buffer fails in the write that
// reaches the limit, whether it falls in the header or the body; the
// file keeps what fitted, FileLength 0.
TEST(SwfOutStreamFileSizeLimit, LargeBodyFailsInTheWrite) {
  ScopedTempDir dir;
  const std::string path = dir.file("limited.swf");
  const Bytes body = testutil::randomBytes(3 * moreThanBuffered(), 9);
  const Bytes expected = fwsFile(9, body);
  for (size_t piece : {size_t{1024}, body.size()}) {
    for (size_t limit : {size_t{0}, size_t{6}, size_t{8} + 1000, moreThanBuffered(), expected.size() / 2}) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", limit " + std::to_string(limit));
      const LimitedRun run = runLimited(path, false, body, piece, limit);
      EXPECT_EQ(run.outcomes, (std::vector<std::string>{"write " + testutil::kBufferWriteFailed}));
      EXPECT_TRUE(run.file == unpatchedPrefix(expected, limit)) << "the file holds " << run.file.size() << " bytes";
    }
  }
}

// A limit among the last bytes, after the last full buffer went out: the
// failure is reported by commit, at the FileLength patch.
TEST(SwfOutStreamFileSizeLimit, LargeBodyFailsAtCommitWhenTheLimitIsNearTheEnd) {
  ScopedTempDir dir;
  const std::string path = dir.file("limited.swf");
  const Bytes body = testutil::randomBytes(3 * moreThanBuffered(), 10);
  const Bytes expected = fwsFile(9, body);
  for (size_t limit : {expected.size() - 1, expected.size() - 100}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const LimitedRun run = runLimited(path, false, body, 1024, limit);
    EXPECT_EQ(run.outcomes, (std::vector<std::string>{"commit " + testutil::kLengthPatchFailed}));
    EXPECT_TRUE(run.file == unpatchedPrefix(expected, limit)) << "the file holds " << run.file.size() << " bytes";
  }
}

#endif  // _WIN32

}  // namespace
