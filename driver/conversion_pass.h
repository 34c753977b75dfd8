#ifndef QUILLORN_DRIVER_CONVERSION_PASS_H
#define QUILLORN_DRIVER_CONVERSION_PASS_H

#include <cstdio>
#include <memory>
#include <string>

#include "driver/empty_file_guard.h"
#include "driver/report.h"
#include "swfout/swf_out_stream.h"

/// How the conversion pass came back.
enum class PassOutcome {
  Refused,          // the version gate skipped the input; nothing written
  Finished,         // the output is complete
  TerminateFailed,  // terminate failed; the output is not whole
  Failed,           // anything else failed; the run ends with status 1
};

/// What the pass does to the movie.
struct PassMode {
  bool revert = false;               // /R: Version 8 and the bit cleared
  bool fileAttributesFirst = false;  // /A: conversion puts FileAttributes first
};

/// Converts (or, in revert mode, reverts) the SWF at `inputPath` into
/// `outputPath`, both paths to open; failures name the input `inputName`,
/// its qualified form. After Failed and TerminateFailed, `failure` says what
/// failed; the pass prints nothing. The output stream is created into
/// `stream`, which the run owns: after Failed with a stream in it, the run
/// abandons it, so that the unfinished output keeps its FileLength of 0.
/// `firstTagNotFileAttributes` is set when a conversion without /A finished
/// a body whose first tag is not a FileAttributes tag with a flags byte, so
/// that players keep it in AVM1; the run says so once the result is in place.
/// An `openedInput` is read instead of opening `inputPath` and stays open;
/// an `openedOutput` is written instead of creating `outputPath`, and is
/// always closed by the pass or its stream. The file the pass creates at
/// `outputPath` is handed to `guard`, the only file it may remove.
PassOutcome runConversionPass(const std::string& inputPath, const std::string& inputName,
                              const std::string& outputPath, const PassMode& mode,
                              std::unique_ptr<CSwfOutStream>& stream, Report& failure,
                              bool& firstTagNotFileAttributes, std::FILE* openedInput = nullptr,
                              std::FILE* openedOutput = nullptr, CEmptyFileGuard* guard = nullptr);

#endif  // QUILLORN_DRIVER_CONVERSION_PASS_H
