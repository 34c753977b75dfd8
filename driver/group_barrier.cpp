#include "driver/group_barrier.h"

#include "platform/durability.h"
#include "platform/files.h"

CGroupBarrier::CGroupBarrier(bool wanted)
    : enabled(false), capacity(wanted ? platform::filesKeptOpenAtOnce() : 0) {
  enabled = capacity > 0;
}

std::optional<size_t> CGroupBarrier::admit(platform::FileHandle file, platform::FileHandle input, uint64_t length) {
  if (!enabled) return std::nullopt;
  const std::lock_guard<std::mutex> held(lock);
  // The first file always fits; the others while the group holds few.
  if (waiting.size() >= capacity || (!waiting.empty() && bytes + length > kBytesInFlight)) return std::nullopt;
  bytes += length;
  const size_t place = waiting.size();
  waiting.push_back(Waiting{file, input});
  return place;
}

void CGroupBarrier::pass() {
  std::vector<platform::FileHandle> files;
  for (const Waiting& one : waiting) {
    files.push_back(one.file);
    if (one.input != platform::kNoFile) files.push_back(one.input);
  }
  const std::vector<int> flushes = platform::flushTogether(files);
  errors.assign(waiting.size(), 0);
  // An input that cannot be flushed fails nothing, as alone: it was
  // written before this run, and its backup is its own file.
  size_t at = 0;
  for (size_t place = 0; place < waiting.size(); ++place) {
    errors[place] = flushes[at++];
    if (waiting[place].input != platform::kNoFile) ++at;
  }
}

int CGroupBarrier::flushed(size_t place) const { return place < errors.size() ? errors[place] : 0; }

void CGroupBarrier::touched(platform::FileHandle folder) {
  const Result<platform::FileState> state = platform::stateOf(folder);
  if (!state) {
    platform::flushFolder(folder);
    return;
  }
  const std::lock_guard<std::mutex> held(lock);
  platform::UniqueHandle& copy = folders[std::make_pair(state->device, state->index)];
  if (!copy) copy.reset(platform::duplicateHandle(folder));
  // Out of descriptors: flushed now, before the input is said done.
  if (!copy) platform::flushFolder(folder);
}

void CGroupBarrier::settle() {
  for (const auto& folder : folders) platform::flushFolder(folder.second.get());
  folders.clear();
  waiting.clear();
  errors.clear();
  bytes = 0;
}
