#include "driver/batch.h"

#include <cstdint>
#include <map>
#include <optional>
#include <new>
#include <thread>
#include <utility>

#include "platform/handle.h"
#include "platform/processors.h"
#include "platform/threads.h"

unsigned batchWorkers(unsigned asked) { return asked != 0 ? asked : platform::processorsAvailable(); }

// One entry of a group: an input, or a note (what the calling thread
// printed between two inputs).
struct CBatch::Item {
  bool isWork = false;
  const char* given = nullptr;  // the path as given; else `path`
  std::string path;             // the walk's path of a found file
  const char* output = nullptr;
  bool found = false;
  platform::FileInFolder file;    // as found, `folder` its duplicate
  std::shared_ptr<platform::UniqueHandle> folder;  // let go once the input is done
  std::vector<OutputPiece> pieces;  // made, not yet printed
  bool ran = false;                 // its work; done once its rest has run too
  BatchRest rest;
  bool done = false;
  size_t index = 0;
  std::unique_ptr<CItemSink> sink;
};

class CBatch::CItemSink : public COutputSink {
 public:
  CItemSink(CBatch& batch, Item* item) : batch(batch), item(item) {}
  void take(OutputPiece piece, bool seenAtOnce) override {
    if (item != nullptr) {
      batch.take(*item, std::move(piece), seenAtOnce);
    } else {
      batch.takeNote(std::move(piece), seenAtOnce);
    }
  }

 private:
  CBatch& batch;
  Item* item;  // null: the calling thread's notes
};

CBatch::CBatch(unsigned workers, BatchWork work, GroupSteps steps)
    : workers(workers == 0 ? 1 : workers),
      work(std::move(work)),
      steps(std::move(steps)),
      grouped(this->workers > 1),
      notes(new CItemSink(*this, nullptr)) {
  captureOutput(notes.get());
}

CBatch::~CBatch() {
  try {
    finish();
  } catch (const std::bad_alloc&) {
    captureOutput(nullptr);
  }
}

CBatch::Item& CBatch::open(bool isWork) {
  std::unique_ptr<Item> item(new Item);
  item->isWork = isWork;
  item->index = items.size();
  item->sink.reset(new CItemSink(*this, isWork ? item.get() : nullptr));
  items.push_back(std::move(item));
  if (isWork) ++workItems;
  return *items.back();
}

// Only the calling thread adds items, and never while a group's workers run.
void CBatch::takeNote(OutputPiece piece, bool seenAtOnce) {
  const bool openNote = !items.empty() && !items.back()->isWork && !items.back()->done;
  Item& note = openNote ? *items.back() : open(false);
  take(note, std::move(piece), seenAtOnce);
}

void CBatch::take(Item& item, OutputPiece piece, bool seenAtOnce) {
  const std::lock_guard<std::mutex> held(lock);
  if (item.index == next && (printsAsDone || seenAtOnce)) {
    // Every earlier item is printed: this one's turn.
    printPieces(item);
    printOutput(piece);
  } else {
    item.pieces.push_back(std::move(piece));
  }
}

void CBatch::printPieces(Item& item) {
  for (const OutputPiece& piece : item.pieces) printOutput(piece);
  item.pieces.clear();
}

// With `lock` held.
void CBatch::printReady() {
  if (!printsAsDone) return;
  while (next < items.size()) {
    Item& item = *items[next];
    printPieces(item);
    if (!item.done) break;
    ++next;
  }
}

// With `lock` held.
void CBatch::printRest() {
  for (; next < items.size(); ++next) printPieces(*items[next]);
}

void CBatch::closeNote() {
  if (items.empty() || items.back()->isWork || items.back()->done) return;
  const std::lock_guard<std::mutex> held(lock);
  items.back()->done = true;
  printReady();
}

void CBatch::runItem(Item& item, bool alone) {
  const BatchInput input{item.found ? item.path.c_str() : item.given, item.output,
                         item.found ? &item.file : nullptr, alone};
  captureOutput(item.sink.get());
  BatchRest rest;
  try {
    rest = work(input);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    ReportFiles files;
    if (input.path != nullptr) files.input = input.path;
    report(Report{MessageId::OutOfMemory, std::string()}, files);
  }
  // The calling thread's output is a note again; a worker prints nothing.
  captureOutput(std::this_thread::get_id() == callingThread ? notes.get() : nullptr);
  item.folder.reset();
  const std::lock_guard<std::mutex> held(lock);
  item.ran = true;
  item.rest = std::move(rest);
  item.done = !item.rest;
  printReady();
}

// On the calling thread, after the group's barrier.
void CBatch::runRest(Item& item) {
  captureOutput(item.sink.get());
  try {
    item.rest();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
    ReportFiles files;
    if (item.found) {
      files.input = item.path;
    } else if (item.given != nullptr) {
      files.input = item.given;
    }
    report(Report{MessageId::OutOfMemory, std::string()}, files);
  }
  captureOutput(notes.get());
  item.rest = nullptr;
  const std::lock_guard<std::mutex> held(lock);
  item.done = true;
}

// Which file the input is now, where that can be told.
std::optional<platform::FileState> CBatch::identityOf(const Item& item) {
  if (!item.found && item.given == nullptr) return std::nullopt;
  Result<platform::FileState> state = item.found ? platform::stateInFolder(item.file) : platform::stateOf(item.given);
  if (!state) return std::nullopt;
  return *state;
}

void CBatch::runGroup() {
  closeNote();
  // One input alone (a two-path run) needs no chains, nor its file's state.
  Item* alone = nullptr;
  size_t pending = 0;
  for (const std::unique_ptr<Item>& item : items) {
    if (item->isWork && !item->done && ++pending == 1) alone = item.get();
  }
  if (pending == 1) {
    runItem(*alone, false);
  } else {
    runChains();
  }
  endRests();
}

void CBatch::runChains() {
  // Every input of one file in one chain, in their order: one worker does
  // a chain from its first input to its last.
  std::vector<std::vector<Item*>> chains;
  std::map<std::pair<uint64_t, uint64_t>, size_t> chainOf;
  for (const std::unique_ptr<Item>& item : items) {
    if (!item->isWork || item->ran) continue;
    const std::optional<platform::FileState> state = identityOf(*item);
    if (state) {
      const auto key = std::make_pair(state->device, state->index);
      const auto place = chainOf.find(key);
      if (place != chainOf.end()) {
        chains[place->second].push_back(item.get());
        continue;
      }
      chainOf[key] = chains.size();
    }
    chains.push_back(std::vector<Item*>{item.get()});
  }
  size_t taken = 0;
  const auto doChains = [&]() {
    for (;;) {
      std::vector<Item*>* chain;
      {
        const std::lock_guard<std::mutex> held(lock);
        if (taken == chains.size()) return;
        chain = &chains[taken++];
      }
      // Two inputs of one file: the second waits for the first's lock, so
      // the first may leave no rest.
      for (Item* item : *chain) runItem(*item, chain->size() == 1);
    }
  };
  // One file alone is done where it would be one at a time; where no
  // thread can be started, the calling thread does it all.
  const size_t wanted = workers < chains.size() ? workers : chains.size();
  if (wanted < 2 || platform::runOnThreads(static_cast<unsigned>(wanted), doChains) == 0) doChains();
}

// Every input's work is done; what waited for the group's barrier now
// ends, and nothing of it is printed before the group has settled.
void CBatch::endRests() {
  bool rests = false;
  for (const std::unique_ptr<Item>& item : items) rests = rests || static_cast<bool>(item->rest);
  if (rests) {
    if (steps.barrier) steps.barrier();
    {
      const std::lock_guard<std::mutex> held(lock);
      printsAsDone = false;
    }
    for (const std::unique_ptr<Item>& item : items) {
      if (item->rest) runRest(*item);
    }
    if (steps.settle) steps.settle();
    const std::lock_guard<std::mutex> held(lock);
    printsAsDone = true;
  }
  {
    const std::lock_guard<std::mutex> held(lock);
    printRest();
  }
  dropPrinted();
}

void CBatch::dropPrinted() {
  if (next < items.size()) return;
  items.clear();
  folderCopies.clear();
  next = 0;
  workItems = 0;
}

void CBatch::add(const char* path, const char* output) {
  closeNote();
  Item& item = open(true);
  item.given = path;
  item.output = output;
  if (!grouped) {
    runItem(item, false);
    dropPrinted();
  } else if (workItems >= kGroupSize) {
    runGroup();
  }
}

std::shared_ptr<platform::UniqueHandle> CBatch::folderCopy(const platform::FileInFolder& file) {
  // The walk's folder is open still: the same descriptor and path, and the
  // same folder behind them, is the copy made for an earlier file of it.
  const Result<platform::FileState> now = platform::stateOf(file.folder);
  if (!now) return nullptr;
  FolderCopy& copy = folderCopies[std::make_pair(file.folder, file.folderPath)];
  if (copy.handle && platform::sameFile(copy.state, *now)) return copy.handle;
  copy.handle.reset(new platform::UniqueHandle(platform::duplicateHandle(file.folder)));
  copy.state = *now;
  if (!*copy.handle) copy.handle.reset();
  return copy.handle;
}

void CBatch::addFound(const platform::FileInFolder& file, const std::string& path) {
  closeNote();
  std::shared_ptr<platform::UniqueHandle> folder;
  if (grouped && file.folder != platform::kNoFile) {
    folder = folderCopy(file);
    if (!folder) {
      // Out of descriptors: the group so far gives its own back.
      runGroup();
      folder = folderCopy(file);
    }
  }
  Item& item = open(true);
  item.found = true;
  item.path = path;
  item.file = file;
  if (!grouped || (file.folder != platform::kNoFile && !folder)) {
    // Done now, while the walk's folder is open.
    runItem(item, false);
    dropPrinted();
    return;
  }
  if (folder) item.file.folder = folder->get();
  item.folder = std::move(folder);
  if (workItems >= kGroupSize) runGroup();
}

void CBatch::finish() {
  if (finished) return;
  finished = true;
  runGroup();
  captureOutput(nullptr);
}
