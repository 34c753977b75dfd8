#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <string>

#include "driver/report.h"

/// Makes the empty temporary file that /O converts into. @returns false,
/// with `failure` set, when none could be made.
bool makeTemporaryOutput(std::string& temporaryPath, Report& failure);

/// Copies the finished temporary output over the input file (`input`: the
/// path to open), then deletes it. @returns false, with `failure` naming where the result was kept,
/// when the copy failed; the temporary file then stays.
bool replaceInput(const std::string& input, const std::string& temporaryPath, Report& failure);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
