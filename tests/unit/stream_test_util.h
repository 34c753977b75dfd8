// What the output stream throws;
// catching it; writing a whole file through the stream.
#ifndef QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
#define QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H

#include <cstdint>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "swfout/stream_exception.h"
#include "swf/header.h"
#include "swfout/swf_file_out_stream.h"
#include "tests/unit/file_io.h"

namespace testutil {

// The texts the stream throws; the unit tests run without a catalog, so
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

/// Runs `operation`: kReturned when it returns, else the message of the
/// CStreamException it throws. Any other exception fails the test.
inline std::string outcomeOf(const std::function<void()>& operation) {
  try {
    operation();
    return kReturned;
  } catch (const CStreamException& e) {
    return e.getMessage();
  }
}

inline Compression compressionOf(bool compressed) { return compressed ? Compression::Zlib : Compression::None; }

/// Writes one whole file through a fresh stream: `body` in pieces of
/// `piece` bytes (the last one shorter), then commit.
inline void writeSwf(const std::string& path, uint8_t version, bool compressed,
                     const std::vector<unsigned char>& body, size_t piece = 1024) {
  CSwfFileOutStream stream(testutil::createdFile(path), version, compressionOf(compressed));
  for (size_t done = 0; done < body.size(); done += piece) {
    const size_t count = body.size() - done < piece ? body.size() - done : piece;
    stream.write(body.data() + done, static_cast<uint32_t>(count));
  }
  stream.commit();
}

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
