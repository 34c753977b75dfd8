#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <memory>
#include <string>

#include "driver/report.h"
#include "swfout/swf_out_stream.h"

/// /O: converts (or, when `revert`, reverts) the file at `qualifiedInput`
/// in place, through a temporary file that is used only through the handle
/// that created it. The input is locked from the first read to the end of
/// the write-back, and is written back only if it is still the same,
/// unchanged file. @returns true for exit status 0; false with `failure`
/// set otherwise. A `stream` left in place after false belongs to an
/// unfinished temporary file: the run must end without destroying it.
bool convertInPlace(const std::string& qualifiedInput, bool revert,
                    std::unique_ptr<CSwfOutStream>& stream, Report& failure);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
