#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

#include "driver/conversion_pass.h"
#include "driver/report.h"

/// /O: converts the file at `input` (the path to open; `inputName` is its
/// qualified form, for messages) in place, through a temporary file that is
/// used only through the handle that created it. The input is locked from
/// the first read to the end of the write-back, and is written back only if
/// it is still the same, unchanged file. @returns Finished (the input
/// converted, `warning` as the conversion pass sets it) or Refused, for exit
/// status 0; Failed with its report otherwise. A temporary file cut by a
/// failed write stays, with FileLength 0, unless nothing reached it; one
/// whose commit failed is deleted; a finished one stays whenever the
/// write-back does not happen, and the report names it.
PassResult convertInPlace(const std::string& input, const std::string& inputName, const PassMode& mode);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
