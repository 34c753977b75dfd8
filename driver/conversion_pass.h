#ifndef QUILLORN_DRIVER_CONVERSION_PASS_H
#define QUILLORN_DRIVER_CONVERSION_PASS_H

#include <cstdio>
#include <memory>
#include <string>

#include "driver/report.h"
#include "swfout/swf_out_stream.h"

/// How the conversion pass came back.
enum class PassOutcome {
  Refused,          // the version gate skipped the input; nothing written
  Finished,         // the output is complete
  TerminateFailed,  // terminate failed; the output is not whole
  Failed,           // anything else failed; the run ends with status 1
};

/// Converts (or, when `revert`, reverts) the SWF at `inputPath` into
/// `outputPath`; both are qualified. After Failed and TerminateFailed,
/// `failure` says what failed; the pass prints nothing. The output stream
/// is created into `stream`, which the run owns: after Failed with a stream
/// in it, the run must end the process without destroying it, so that the
/// unfinished output keeps its FileLength of 0. An `openedInput` is read
/// instead of opening `inputPath` and stays open; an `openedOutput` is
/// written instead of creating `outputPath`, and is always closed by the
/// pass or its stream.
PassOutcome runConversionPass(const std::string& inputPath, const std::string& outputPath,
                              bool revert, std::unique_ptr<CSwfOutStream>& stream,
                              Report& failure, std::FILE* openedInput = nullptr,
                              std::FILE* openedOutput = nullptr);

#endif  // QUILLORN_DRIVER_CONVERSION_PASS_H
