#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

/// /O: converts (or, when `revert`, reverts) the file at `qualifiedInput`
/// in place, through a temporary file that is used only through the handle
/// that created it. The input is locked from the first read to the end of
/// the write-back, and is written back only if it is still the same,
/// unchanged file. @returns the exit status, after printing any failure.
int convertInPlace(const std::string& qualifiedInput, bool revert);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
