#include "driver/run.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "driver/conversion_pass.h"
#include "driver/empty_file_guard.h"
#include "driver/options.h"
#include "driver/overwrite.h"
#include "driver/report.h"
#include "platform/platform.h"
#include "swfout/swf_out_stream.h"

namespace {

const unsigned kVersionMajor = 0;
const unsigned kVersionMinor = 1;
const unsigned kVersionPatch = 1;
const unsigned kBuild = 11;

// Every failure of the run ends here: printed, status 1.
int complain(const Report& failure) {
  report(failure);
  return 1;
}

int complain(MessageId message, const std::string& detail = std::string()) {
  return complain(Report{message, detail});
}

}  // namespace

int runQuillorn(int argc, char** argv) {
  // Before anything is opened: no report may land in a file of ours.
  platform::openClosedStandardStreams();
  if (argc - 1 < 2) {
    reportUsage(kVersionMajor, kVersionMinor, kVersionPatch, kBuild);
    return 0;
  }
  const CommandLine line = parseArguments(argc, argv);
  Report failure{MessageId::NoInputPath, std::string()};  // set by whatever fails
  if (line.inputPath == nullptr) return complain(MessageId::NoInputPath);
  // Under /O an output path on the command line is ignored.
  if (!line.overwrite && line.outputPath == nullptr) return complain(MessageId::NoOutputPath);

  std::string qualifiedInput;
  std::string qualifiedOutput;
  if (!platform::qualifyPath(line.inputPath, qualifiedInput)) {
    return complain(MessageId::PathNotResolved, line.inputPath);
  }
  if (line.overwrite) {
    std::unique_ptr<CSwfOutStream> stream;
    if (convertInPlace(qualifiedInput, line.revert, stream, failure)) return 0;
    report(failure);
    // An unfinished temporary file keeps FileLength 0: no destructor runs.
    if (stream) std::exit(1);
    return 1;
  }
  if (!platform::qualifyPath(line.outputPath, qualifiedOutput)) {
    return complain(MessageId::PathNotResolved, line.outputPath);
  }

  // From here on every return passes the guard's check. The stream is
  // declared after it, so that it is destroyed (and its file closed) first.
  CEmptyFileGuard guard(qualifiedOutput);
  std::unique_ptr<CSwfOutStream> stream;

  // Two texts can name one file (links, letter case): compare identities too,
  // so that the input is never truncated as its own output.
  if (qualifiedInput == qualifiedOutput || platform::isSameFile(qualifiedInput, qualifiedOutput)) {
    return complain(MessageId::SameFile);
  }
  if (!platform::pathExists(qualifiedInput)) return complain(MessageId::InputNotFound, qualifiedInput);

  const PassOutcome outcome = runConversionPass(qualifiedInput, qualifiedOutput, line.revert, stream, failure);
  switch (outcome) {
    case PassOutcome::Refused:
      return 0;
    case PassOutcome::Failed:
      report(failure);
      // Once an output exists, end at once: no destructor runs, so the
      // unfinished output keeps FileLength 0.
      if (stream) std::exit(1);
      return 1;
    case PassOutcome::TerminateFailed:
      return complain(failure);
    case PassOutcome::Finished:
      break;
  }
  return 0;
}
