#include "driver/list_files.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "driver/batch.h"
#include "driver/folder_walk.h"
#include "driver/listing.h"
#include "driver/report.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

// Flushed once, at the end (listFiles).
void print(const std::string& text) { writeOutput(OutputPiece{Channel::StandardOutput, text, false}); }

// One path (or, found by /S, `found` in its folder): its line, and its
// message where it cannot be listed.
Verdict listOne(const char* argument, bool revert, const platform::FileInFolder* found = nullptr) {
  const Result<std::string> qualifiedPath = platform::qualifyPath(argument);
  const std::string qualified = qualifiedPath ? *qualifiedPath : std::string();
  std::string shown = argument;
  Result<Listing> result = Listing();
  if (!qualifiedPath) {
    result = qualifiedPath.report();
  } else {
    // Shown as messages show it; opened as the conversion opens it.
    shown = qualified;
    platform::FileInFolder file;
    if (found != nullptr) {
      file = *found;
    } else {
      // A path given is opened as given: /L writes nothing beside it.
      file.name = platform::pathToOpen(argument, qualified);
    }
    if (platform::namesDevice(file.name) || platform::namesDevice(qualified)) {
      // A device that Windows keeps in every folder: said as the conversion says it.
      result = Report{MessageId::NotRegularFile, qualified};
    } else if (Result<> exists = platform::existsInFolder(file); !exists) {
      result = std::move(exists).named(qualified).report();
    } else {
      result = listMovie(file, qualified);
    }
  }
  // A file that could not be listed is known as nothing more.
  const Listing listing = result ? *result : Listing();
  if (!result) {
    ReportFiles files;  // for a report whose text names no file
    files.input = qualified;
    report(result.report(), files);
  }
  print(listingLine(shown, listing, revert));
  return verdictOf(listing, revert);
}

}  // namespace

int listFiles(const CommandLine& line) {
  if (line.paths.empty()) {
    report(Report{MessageId::NoInputPath, std::string()});
    return 1;
  }
  std::fputs(kListingHeader, stdout);
  std::atomic<bool> refused{false};
  {
    CBatch batch(batchWorkers(line.jobs), [&](const BatchInput& input) -> BatchRest {
      if (listOne(input.path, line.revert, input.found) == Verdict::Refuse) refused = true;
      return BatchRest();
    });
    for (const char* path : line.paths) {
      if (!line.recursive) {
        batch.add(path);
        continue;
      }
      WalkVisitor visitor;
      visitor.input = [&](const platform::FileInFolder& file, const std::string& input) { batch.addFound(file, input); };
      visitor.failure = [&](const Report& failure) {
        report(failure);
        refused = true;
      };
      if (!walkInputs(path, visitor)) batch.add(path);
    }
    batch.finish();
    if (batch.memoryFailed()) refused = true;
  }
  const int status = refused ? 1 : 0;
  // A listing that did not reach its reader is a failure like any other.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // It names no file: no path goes in front of it.
    report(Report{MessageId::ListingWriteFailed, std::string()});
    return 1;
  }
  return status;
}
