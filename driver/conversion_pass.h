#ifndef QUILLORN_DRIVER_CONVERSION_PASS_H
#define QUILLORN_DRIVER_CONVERSION_PASS_H

#include <memory>
#include <string>

#include "swfout/swf_out_stream.h"

/// How the conversion pass came back.
enum class PassOutcome {
  Refused,          // the version gate skipped the input; nothing written or printed
  Finished,         // the output is complete
  TerminateFailed,  // terminate's failure was reported; the output is not whole
  Failed,           // a failure was reported; the run ends with status 1
};

/// Converts (or, when `revert`, reverts) the SWF at `inputPath` into
/// `outputPath`, both paths to open; messages name the input `inputName`,
/// its qualified form. The output stream is created into `stream`, which the
/// run owns: after Failed with a stream in it, the run abandons it, so that
/// the unfinished output keeps its FileLength of 0.
PassOutcome runConversionPass(const std::string& inputPath, const std::string& inputName,
                              const std::string& outputPath, bool revert,
                              std::unique_ptr<CSwfOutStream>& stream);

#endif  // QUILLORN_DRIVER_CONVERSION_PASS_H
