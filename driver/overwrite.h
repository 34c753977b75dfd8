#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

#include "driver/conversion_pass.h"
#include "driver/report.h"

/// /O: converts the file at `input` (the path to open; `inputName` is its
/// qualified form, for messages) in place. An input that cannot be written
/// back is refused before anything is made. The result is written once,
/// into a new file beside the input's real file that then takes its place;
/// where that cannot be, into the kept result ".qui-NAME.tmp" beside it (or,
/// where the folder takes no file, a temporary file used only through the
/// handle that created it), then copied into the input, and the kept result
/// removed once the input holds it exactly. The input is locked from the
/// first read to the end of the write-back (another program's lock is
/// waited for, with a bound), and is replaced only if it is still the same,
/// unchanged file. With `backup` the input's previous bytes stay as
/// FILE.bak beside it; an existing FILE.bak leaves the input unconverted.
/// @returns Finished (the input converted, `warning` as the conversion pass
/// sets it) or Refused, for exit status 0; Failed with its report
/// otherwise. An unfinished result is removed; a finished one stays
/// whenever the write-back does not happen, and the report names it.
PassResult convertInPlace(const std::string& input, const std::string& inputName, const PassMode& mode,
                          bool backup);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
