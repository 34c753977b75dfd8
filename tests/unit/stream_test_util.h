// What the output stream reports; opening one that must open; writing a
// whole file through the stream.
#ifndef QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
#define QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "messages/messages.h"
#include "result/result.h"
#include "swf/header.h"
#include "swfout/swf_file_out_stream.h"
#include "tests/unit/file_io.h"

namespace testutil {

// The texts the stream reports; the unit tests run without a catalog, so
// they are the English ones.
const std::string kOpenFailed = msg::kStreamOpenFailed;
const std::string kNotOpen = msg::kStreamNotOpen;
const std::string kBufferWriteFailed = msg::kStreamBufferWriteFailed;
const std::string kLengthPatchFailed = msg::kStreamLengthPatchFailed;
const std::string kFileLengthLimit = msg::kStreamFileLengthLimit;
const std::string kDiskFull = msg::kStreamDiskFull;
// kStreamWriteError with the error number `code`.
inline std::string writeError(int code) {
  char text[256];
  std::snprintf(text, sizeof text, msg::kStreamWriteError, code);
  return text;
}

/// Marks "the call returned" where a message is expected.
const std::string kReturned = "(returned)";

/// kReturned for a call that succeeded, else the stream's text that its
/// report names: a body beyond FileLength (whose report leaves the input's
/// name to the caller) as kFileLengthLimit.
template <typename T>
std::string outcomeOf(const Result<T>& outcome) {
  if (outcome) return kReturned;
  if (outcome.report().message == MessageId::BodyTooLong) return kFileLengthLimit;
  return outcome.report().detail;
}

/// A stream that must open: a test whose stream does not fails, with the
/// stream's text.
template <typename... Arguments>
std::unique_ptr<CSwfFileOutStream> openStream(Arguments&&... arguments) {
  Result<std::unique_ptr<CSwfFileOutStream>> opened = CSwfFileOutStream::open(std::forward<Arguments>(arguments)...);
  if (!opened) throw std::runtime_error("the stream did not open: " + opened.report().detail);
  return std::move(*opened);
}

/// Fails the test where a step of the stream that must succeed failed.
inline void succeed(const Result<>& step) {
  if (!step) throw std::runtime_error("the stream failed: " + step.report().detail);
}

inline Compression compressionOf(bool compressed) { return compressed ? Compression::Zlib : Compression::None; }

/// Writes one whole file through a fresh stream: `body` in pieces of
/// `piece` bytes (the last one shorter), then commit.
inline void writeSwf(const std::string& path, uint8_t version, bool compressed,
                     const std::vector<unsigned char>& body, size_t piece = 1024) {
  const std::unique_ptr<CSwfFileOutStream> stream = openStream(testutil::createdFile(path), version, compressionOf(compressed));
  for (size_t done = 0; done < body.size(); done += piece) {
    const size_t count = body.size() - done < piece ? body.size() - done : piece;
    succeed(stream->write(body.data() + done, static_cast<uint32_t>(count)));
  }
  succeed(stream->commit());
}

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
