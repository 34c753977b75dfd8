#include "driver/run.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "driver/conversion_pass.h"
#include "driver/empty_file_guard.h"
#include "driver/options.h"
#include "driver/overwrite.h"
#include "messages/messages.h"
#include "platform/platform.h"
#include "swfout/swf_out_stream.h"

namespace {

const unsigned kVersionMajor = 0;
const unsigned kVersionMinor = 1;
const unsigned kVersionPatch = 1;
const unsigned kBuild = 11;

int complain(const char* message) {
  std::fprintf(stderr, "%s", message);
  return 1;
}

int complain(const char* format, const char* path) {
  std::fprintf(stderr, format, path);
  return 1;
}

}  // namespace

int runQuillorn(int argc, char** argv) {
  // Before anything is opened: no report may land in a file of ours.
  platform::openClosedStandardStreams();
  if (argc - 1 < 2) {
    std::printf(msg::kUsage, kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  const CommandLine line = parseArguments(argc, argv);
  if (line.inputPath == nullptr) return complain(msg::kNoInputPath);
  // Under /O an output path on the command line is ignored.
  if (!line.overwrite && line.outputPath == nullptr) return complain(msg::kNoOutputPath);

  std::string qualifiedInput;
  std::string qualifiedOutput;
  if (!platform::qualifyPath(line.inputPath, qualifiedInput)) {
    return complain(msg::kPathNotResolved, line.inputPath);
  }
  if (line.overwrite) return convertInPlace(qualifiedInput, line.revert);
  if (!platform::qualifyPath(line.outputPath, qualifiedOutput)) {
    return complain(msg::kPathNotResolved, line.outputPath);
  }

  // From here on every return passes the guard's check. The stream is
  // declared after it, so that it is destroyed (and its file closed) first.
  CEmptyFileGuard guard(qualifiedOutput);
  std::unique_ptr<CSwfOutStream> stream;

  // Two texts can name one file (links, letter case): compare identities too,
  // so that the input is never truncated as its own output.
  if (qualifiedInput == qualifiedOutput || platform::isSameFile(qualifiedInput, qualifiedOutput)) {
    return complain(msg::kSameFile);
  }
  if (!platform::pathExists(qualifiedInput)) return complain(msg::kInputNotFound, qualifiedInput.c_str());

  const PassOutcome outcome = runConversionPass(qualifiedInput, qualifiedOutput, line.revert, stream);
  switch (outcome) {
    case PassOutcome::Refused:
      return 0;
    case PassOutcome::Failed:
      // Once an output exists, end at once: no destructor runs, so the
      // unfinished output keeps FileLength 0 and /O replaces nothing.
      if (stream) std::exit(1);
      return 1;
    case PassOutcome::TerminateFailed:
      return 1;
    case PassOutcome::Finished:
      break;
  }
  return 0;
}
