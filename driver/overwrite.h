#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

#include "driver/conversion_pass.h"
#include "driver/report.h"

/// /O: converts the file at `input` (the path to open; `inputName` is its
/// qualified form, for messages) in place. The result is written once,
/// into a new file beside the input's real file that then takes its place;
/// where that cannot be, into a temporary file used only through the handle
/// that created it, then copied into the input. The input is locked from
/// the first read to the end of the write-back (another program's lock is
/// waited for, with a bound), and is replaced only if it is still the same,
/// unchanged file. @returns Finished (the input converted, `warning` as the
/// conversion pass sets it) or Refused, for exit status 0; Failed with its
/// report otherwise. An unfinished result is removed; a finished one stays
/// whenever the write-back does not happen, and the report names it.
PassResult convertInPlace(const std::string& input, const std::string& inputName, const PassMode& mode);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
