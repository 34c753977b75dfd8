// What a stream leaves behind when it stops before commit has patched
// FileLength, and how much it can hold back before bytes reach the file.
#ifndef QUILLORN_TESTS_UNIT_UNFINISHED_OUTPUT_H
#define QUILLORN_TESTS_UNIT_UNFINISHED_OUTPUT_H

#include <cstddef>
#include <cstdio>

#include "swfout/swf_file_out_stream.h"
#include "tests/unit/test_bytes.h"

namespace testutil {

/// The stdio buffer of the output file: the stream's own, or the C
/// runtime's when that could not be allocated, whichever is larger.
inline size_t outputBufferSize() {
  return CSwfFileOutStream::kFileBufferSize > BUFSIZ ? CSwfFileOutStream::kFileBufferSize : BUFSIZ;
}

/// More than the output buffer holds, so that part of it reaches the file
/// before commit.
inline size_t moreThanBuffered() { return 4 * outputBufferSize() + 1000; }

/// The first `limit` bytes of a complete file, as a failure before the
/// FileLength patch leaves them: FileLength still 0.
inline Bytes unpatchedPrefix(const Bytes& complete, size_t limit) {
  Bytes left = slice(complete, 0, limit);
  for (size_t i = 4; i < 8 && i < left.size(); ++i) left[i] = 0;
  return left;
}

}  // namespace testutil

#endif  // QUILLORN_TESTS_UNIT_UNFINISHED_OUTPUT_H
