#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

#include "driver/conversion_pass.h"
#include "driver/report.h"

/// /O: converts the file at `input` (the path to open; `inputName` is its
/// qualified form, for messages) in place, through a temporary file that is
/// used only through the handle that created it. The input is locked from
/// the first read to the end of the write-back, and is written back only if
/// it is still the same, unchanged file. @returns true for exit status 0;
/// false with `failure` set otherwise. An unfinished temporary file is
/// closed with FileLength 0 and stays. `firstTagNotFileAttributes` is as
/// the conversion pass sets it.
bool convertInPlace(const std::string& input, const std::string& inputName, const PassMode& mode,
                    Report& failure, bool& firstTagNotFileAttributes);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
