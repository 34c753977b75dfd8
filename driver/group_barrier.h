// One durability barrier for a group of inputs of /O: their files beside
// made durable together before any of them takes its input's place, and
// their folders once, before any of them is said done.
#ifndef QUILLORN_DRIVER_GROUP_BARRIER_H
#define QUILLORN_DRIVER_GROUP_BARRIER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files.h"

/// The barrier of the group of inputs being done. Files wait at it from
/// any worker; it is passed and settled by the thread that runs the group,
/// while no worker runs.
class CGroupBarrier {
 public:
  /// Bytes of files beside that may wait at once: the disk in flight.
  static const uint64_t kBytesInFlight = 256u << 20;

  /// `wanted` false, or a system whose files are not kept open together
  /// (platform::filesKeptOpenAtOnce): no file ever waits (admit says no).
  explicit CGroupBarrier(bool wanted);
  bool active() const { return enabled; }
  CGroupBarrier(const CGroupBarrier&) = delete;
  CGroupBarrier& operator=(const CGroupBarrier&) = delete;

  /// Whether the finished file `file`, `bytes` long, may wait for the
  /// barrier instead of being flushed alone (open descriptors and bytes in
  /// flight are bounded), and, with `input`, the input it replaces, whose
  /// bytes a backup keeps (flushed too, its failure ignored). If so it
  /// waits: @returns its place (for flushed); nothing where it may not.
  std::optional<size_t> admit(platform::FileHandle file, platform::FileHandle input, uint64_t bytes);
  /// Every waiting file (and input) made durable, together.
  void pass();
  /// After pass: 0 where the file waiting at `place` is durable, the
  /// system's error of its flush otherwise.
  int flushed(size_t place) const;
  /// A folder that took a file of the group, flushed by settle.
  void touched(platform::FileHandle folder);
  /// Every folder touched made durable once; the next group begins.
  void settle();

 private:
  struct Waiting {
    platform::FileHandle file;
    platform::FileHandle input;
  };
  bool enabled;
  size_t capacity;
  uint64_t bytes = 0;
  std::vector<Waiting> waiting;
  std::vector<int> errors;  // by place, once passed
  std::map<std::pair<uint64_t, uint64_t>, platform::UniqueHandle> folders;
  std::mutex lock;
};

#endif  // QUILLORN_DRIVER_GROUP_BARRIER_H
