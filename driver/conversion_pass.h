#ifndef QUILLORN_DRIVER_CONVERSION_PASS_H
#define QUILLORN_DRIVER_CONVERSION_PASS_H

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
/// `outputPath`, both paths to open; failures name the input `inputName`,
/// its qualified form. After Failed and TerminateFailed, `failure` says what
/// failed; the pass prints nothing. The output stream is created into
/// `stream`, which the run owns: after Failed with a stream in it, the run
/// abandons it, so that the unfinished output keeps its FileLength of 0.
PassOutcome runConversionPass(const std::string& inputPath, const std::string& inputName,
                              const std::string& outputPath, bool revert,
                              std::unique_ptr<CSwfOutStream>& stream, Report& failure);

#endif  // QUILLORN_DRIVER_CONVERSION_PASS_H
