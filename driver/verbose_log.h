// -v: a line on standard output for each file as it is done, and the totals.
#ifndef QUILLORN_DRIVER_VERBOSE_LOG_H
#define QUILLORN_DRIVER_VERBOSE_LOG_H

#include <mutex>
#include <string>

#include "driver/conversion_pass.h"
#include "driver/folder_walk.h"

/// -v: the line for an entry that /S passed over (`why`), at `path`.
void reportPassedOver(const std::string& path, PassedOver why);

/// Counts the files of a run (from any thread: each line goes to the
/// thread's output, see captureOutput) and, when `enabled`, says what became of each.
/// Silent when not enabled: a run without -v prints its reports alone,
/// which is what scripts that read them expect.
class CVerboseLog {
 public:
  explicit CVerboseLog(bool enabled) : enabled(enabled) {}

  /// The file `path` (qualified, or as typed when it could not be) is done:
  /// `failed`, or else `result` of its pass (done or refused) in `mode`.
  void fileDone(const std::string& path, bool failed, const PassResult& result, const PassMode& mode);

  /// A failure that sets the run's status but is no file's (a folder that
  /// cannot be read): one more in the totals, with no line of its own (its
  /// report said it).
  void otherFailure();

  /// After more than one file, or a file and another failure: the line
  /// with the totals.
  void finish();

 private:
  bool enabled;
  std::mutex counting;
  unsigned files = 0;
  unsigned converted = 0;
  unsigned skipped = 0;
  unsigned failures = 0;
  unsigned others = 0;  // of the failures, those of no file
};

#endif  // QUILLORN_DRIVER_VERBOSE_LOG_H
