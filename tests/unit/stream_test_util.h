// What the output stream throws, as the CP932 bytes a user's console shows;
// catching it; writing a whole file through the stream.
#ifndef QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
#define QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "swfout/stream_exception.h"
#include "swfout/compression.h"
#include "swfout/swf_file_out_stream.h"

namespace testutil {

// ファイルのオープンに失敗しました。
const std::string kOpenFailed =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xcc\x83I\x81[\x83v\x83\x93\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
    "\x82\xb5\x82\xbd\x81" "B";
// ファイルが開かれていません
const std::string kNotOpen =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8aJ\x82\xa9\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
// ファイルへのbuffer書き出しに失敗しました。
const std::string kBufferWriteFailed =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xd6\x82\xcc" "buffer\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xc9\x8e\xb8"
    "\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B";
// ファイルえのFileLength書き出しに失敗。
const std::string kLengthPatchFailed =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xa6\x82\xcc" "FileLength\x8f\x91\x82\xab\x8fo\x82\xb5\x82\xc9\x8e"
    "\xb8\x94s\x81" "B";
// FileLengthの上限(4GiB)を超えます。
const std::string kFileLengthLimit =
    "FileLength\x82\xcc\x8f\xe3\x8c\xc0(4GiB)\x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb7\x81" "B";
// ディスクの空き領域が足りません。
const std::string kDiskFull =
    "\x83" "f\x83" "B\x83X\x83N\x82\xcc\x8b\xf3\x82\xab\x97\xcc\x88\xe6\x82\xaa\x91\xab\x82\xe8\x82\xdc"
    "\x82\xb9\x82\xf1\x81" "B";
// 書き込みに失敗しました(エラー %d)。 with the error number `code`.
inline std::string writeError(int code) {
  return "\x8f\x91\x82\xab\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd(\x83G\x83\x89\x81[ " +
         std::to_string(code) + ")\x81" "B";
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
  CSwfFileOutStream stream(path, version, compressionOf(compressed));
  for (size_t done = 0; done < body.size(); done += piece) {
    const size_t count = body.size() - done < piece ? body.size() - done : piece;
    stream.write(body.data() + done, static_cast<uint32_t>(count));
  }
  stream.commit();
}

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_STREAM_TEST_UTIL_H
