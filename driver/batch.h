// Many inputs at once (-j): workers over the inputs of one run, whose
// output comes out as if they had been done one after the other.
#ifndef QUILLORN_DRIVER_BATCH_H
#define QUILLORN_DRIVER_BATCH_H

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/report.h"
#include "platform/files.h"
#include "platform/handle.h"

/// One input as the batch's work sees it: its path (as given, or as the
/// walk made it), the output path given (a two-path conversion) or null,
/// and the file in its folder that /S found, or null; `alone` where it is
/// done in a group of several workers (see GroupSteps) with no other input
/// of the same file, so that its work may leave a rest.
struct BatchInput {
  const char* path;
  const char* output;
  const platform::FileInFolder* found;
  bool alone;
};

/// What is left of an input's work until its group's barrier has passed:
/// run on the calling thread, in the order of the inputs, and printed as
/// the input's. Empty: the input is done.
using BatchRest = std::function<void()>;

/// What is done to each input, on any of the workers; all it prints goes
/// through writeOutput (report, -v, listing lines) into the input's own
/// buffer, so it must print nothing else. It leaves a rest only where the
/// input is `alone`.
using BatchWork = std::function<BatchRest(const BatchInput& input)>;

/// Steps over a whole group whose inputs left rests: `barrier` once every
/// input's work is done, before the rests; `settle` after the rests, before
/// anything of them is printed. One worker does each input whole as it is
/// added (a walk stops at each), so its inputs leave no rest.
struct GroupSteps {
  std::function<void()> barrier;
  std::function<void()> settle;
};

/// The workers for -j `asked`; 0 (not given): as many as the processors
/// that the run may use.
unsigned batchWorkers(unsigned asked);

/// The inputs of a run, added in their order, done by `workers` threads in
/// groups of at most kGroupSize inputs (so that few files are open at
/// once), and their output printed in the order of the inputs, each
/// input's whole, the same bytes as one at a time: the output of the input
/// that every earlier one has been printed before is printed as it is made;
/// the others' once their turn comes. What the calling thread prints while
/// the batch is open (a walk's report of a folder it cannot read) takes its
/// place between the inputs added before and after it. Two inputs that are
/// one file (device and inode: two paths, hard links, a folder walked
/// twice) are never done at once: every input of one file goes to the same
/// worker, in their order. With one worker each input is done as it is
/// added, on the calling thread. An interrupt ends every worker at once
/// (setUpInterrupts removes the files that each had in its care).
class CBatch {
 public:
  static const size_t kGroupSize = 256;

  CBatch(unsigned workers, BatchWork work, GroupSteps steps = GroupSteps());
  /// Does and prints what is left (finish).
  ~CBatch();
  CBatch(const CBatch&) = delete;
  CBatch& operator=(const CBatch&) = delete;

  /// An input given by its path (and a two-path conversion's output);
  /// the pointers must outlive the batch (the argument vector).
  void add(const char* path, const char* output = nullptr);
  /// An input that the walk found: its folder is duplicated (once for all
  /// the group's files in it), so that it stays open once the walk has
  /// moved on.
  void addFound(const platform::FileInFolder& file, const std::string& path);
  /// Does every input added and prints what is left; the calling thread
  /// prints to the streams again.
  void finish();
  /// Whether some input's work ran out of memory (reported in its place).
  bool memoryFailed() const { return outOfMemory; }

 private:
  struct Item;
  class CItemSink;

  Item& open(bool work);
  void takeNote(OutputPiece piece, bool seenAtOnce);
  void take(Item& item, OutputPiece piece, bool seenAtOnce);
  void runItem(Item& item, bool alone);
  void runRest(Item& item);
  void endRests();
  static std::optional<platform::FileState> identityOf(const Item& item);
  void runGroup();
  // The inputs of a group of more than one, each chain (the inputs of one
  // file) by one worker.
  void runChains();
  void closeNote();
  void printReady();
  void printRest();
  void printPieces(Item& item);
  void dropPrinted();
  std::shared_ptr<platform::UniqueHandle> folderCopy(const platform::FileInFolder& file);

  // The folders of the group's found files, one copy of each, by the
  // walk's descriptor and path.
  struct FolderCopy {
    std::shared_ptr<platform::UniqueHandle> handle;
    platform::FileState state;
  };
  std::map<std::pair<platform::FileHandle, std::string>, FolderCopy> folderCopies;

  unsigned workers;
  BatchWork work;
  GroupSteps steps;
  bool grouped;  // several workers: inputs wait for their group
  std::vector<std::unique_ptr<Item>> items;  // of the group, in order; notes among them
  size_t workItems = 0;                      // of them, inputs
  size_t next = 0;                           // the first item not yet printed whole
  // An item's output is printed as soon as every earlier one's was. Off,
  // a group's output waits for the group's end (a step over the whole
  // group between its work and its printing, runGroup).
  bool printsAsDone = true;
  std::atomic<bool> outOfMemory{false};
  std::thread::id callingThread = std::this_thread::get_id();
  bool finished = false;
  std::mutex lock;  // items' buffers and `next`
  std::unique_ptr<CItemSink> notes;
};

#endif  // QUILLORN_DRIVER_BATCH_H
