#include "driver/list_files.h"

#include <cstdio>
#include <string>

#include "driver/listing.h"
#include "driver/report.h"
#include "platform/platform.h"

namespace {

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// One path: its line, and its message where it cannot be listed.
Verdict listOne(const char* argument, bool revert) {
  Listing listing;
  std::string qualified;
  std::string shown = argument;
  Report failure{MessageId::InputNotOpened, std::string()};
  bool listed = false;
  if (!platform::qualifyPath(argument, qualified)) {
    failure = Report{MessageId::PathNotResolved, argument};
  } else {
    // Shown as messages show it; opened as the conversion opens it.
    shown = qualified;
    const std::string input = platform::pathToOpen(argument, qualified);
    if (!platform::pathExists(input)) {
      failure = Report{MessageId::InputNotFound, qualified};
    } else {
      listed = listMovie(input, qualified, listing, failure);
    }
  }
  if (!listed) {
    report(failure);
    listing = Listing();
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
  print(kListingHeader);
  int status = 0;
  for (const char* path : line.paths) {
    if (listOne(path, line.revert) == Verdict::Refuse) status = 1;
  }
  // A listing that did not reach its reader is a failure like any other.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report(Report{MessageId::ListingWriteFailed, std::string()});
    return 1;
  }
  return status;
}
