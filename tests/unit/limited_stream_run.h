// POSIX only: one output stream driven as the converter drives it, in a
// child whose files may hold only `limit` bytes.
#ifndef QUILLORN_TESTS_UNIT_LIMITED_STREAM_RUN_H
#define QUILLORN_TESTS_UNIT_LIMITED_STREAM_RUN_H

#ifndef _WIN32

#include <algorithm>
#include <string>
#include <vector>

#include <memory>

#include "swfout/swf_file_out_stream.h"
#include "tests/unit/file_size_limit.h"
#include "tests/unit/stream_test_util.h"
#include "tests/unit/file_io.h"
#include "tests/unit/test_bytes.h"

namespace testutil {

/// What one run under a limit did: the outcome of each operation, in order,
/// and the file it left.
struct LimitedRun {
  std::vector<std::string> outcomes;
  Bytes file;
};

/// Opens the stream, writes `piece` bytes at a time and commits, stopping at
/// the first failure; the stream is then destroyed, as in the converter.
inline LimitedRun runLimitedStream(const std::string& path, bool compressed, const Bytes& body,
                                   size_t piece, rlim_t limit) {
  LimitedRun run;
  run.outcomes = runWithFileSizeLimit(limit, [&](std::vector<std::string>& out) {
    Result<std::unique_ptr<CSwfFileOutStream>> opened =
        CSwfFileOutStream::open(testutil::createdFile(path), 9, compressionOf(compressed));
    std::string outcome = outcomeOf(opened);
    if (outcome != kReturned) {
      out.push_back("open " + outcome);
      return;
    }
    const std::unique_ptr<CSwfFileOutStream> stream = std::move(*opened);
    for (size_t done = 0; done < body.size(); done += piece) {
      const size_t count = std::min(piece, body.size() - done);
      outcome = outcomeOf(stream->write(body.data() + done, static_cast<uint32_t>(count)));
      if (outcome != kReturned) {
        out.push_back("write " + outcome);
        return;
      }
    }
    outcome = outcomeOf(stream->commit());
    out.push_back("commit " + outcome);
  });
  run.file = readFile(path);
  return run;
}

}  // namespace testutil

#endif  // _WIN32

#endif  // QUILLORN_TESTS_UNIT_LIMITED_STREAM_RUN_H
