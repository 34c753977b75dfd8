// Replacing the input of /O by its result: a new file beside it that takes
// its place, or a copy into the input itself.
#ifndef QUILLORN_PLATFORM_REPLACE_H
#define QUILLORN_PLATFORM_REPLACE_H

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/handle.h"

namespace platform {

/// The new file that /O writes its result into, in the directory of the
/// input's real path.
struct FileBeside {
  std::string path;                 // qualified, for messages
  UniqueHandle handle;              // open for writing
  UniqueHandle directory;           // the directory both names are in
  std::string directoryPath;
  std::string name;                 // its name in `directory`
  std::string target;               // the input's name in `directory`
  std::string inputPath;            // the input's path as given
};

/// Creates ".qui….tmp" (exclusively, mode 0600) beside the real file of
/// `path`, which must be the file `pinned` describes, open and locked as
/// `input`, and gives it the input's owner and group. An interrupt deletes
/// it until it is renamed, discarded or kept. @returns false, with nothing
/// made, where the result cannot take the input's place that way: the
/// directory takes no new file, the input has more than one link, the
/// running user may not write it, the owner or group cannot be kept.
/// Windows: ".qui….tmp" in the folder of the input's final path (links and
/// junctions resolved); its access control comes with ReplaceFileW.
bool createFileBeside(const std::string& path, FileHandle input, const FileState& pinned,
                      FileBeside& beside);

/// How a replacement went.
enum class Replacement {
  Replaced,    // the input holds the new content
  Changed,     // the input changed or its path names another file: nothing was replaced
  Impossible,  // the file beside cannot keep the input's mode, attributes or ACL:
               // it is whole, and is to be copied into the input instead
  Failed,      // nothing was replaced, or the fallback copy left FileLength 0
};

/// Gives the finished file `beside` the input's mode (set-user-ID and
/// set-group-ID bits included), extended attributes and access ACL (none if
/// the input has none), flushes it and, after a last check of the input
/// (identity from its path and from `input`, size, times), puts it in place
/// of the input; then flushes the directory. On Linux the two are swapped
/// atomically and the file swapped out is checked once more, and swapped
/// back if it changed meanwhile. Windows: the input's attributes (hidden,
/// system, archive, not indexed), the check, then ReplaceFileW, which gives
/// the new file the input's access control; where it refuses (a holder of the input without delete sharing, an attribute or
/// ACL it cannot merge), Impossible. After Replaced the file beside is gone;
/// otherwise it holds the whole result.
Replacement replaceWithFileBeside(FileBeside& beside, FileHandle input, const FileState& pinned);

/// Deletes the file beside (only if its name still names it) and closes it.
void discardFileBeside(FileBeside& beside);

/// Closes the file beside and leaves it where it is.
void closeFileBeside(FileBeside& beside);

/// Copies the whole content of `source`, `size` bytes, into the existing
/// file `target`, so that a cut copy never passes for finished. @returns
/// false on any failure.
using CopyInto = bool (*)(FileHandle target, FileHandle source, uint64_t size);

/// Puts the whole content of `source` (a finished SWF) into the file at
/// `path`, which must still be the file `pinned` describes, open and locked
/// as `input`. The room for it is reserved first (if it cannot be, the input
/// stays byte for byte; Windows: an allocation size or, where the system
/// cannot reserve, the volume's free space), then, after a last check of the
/// input, `copyInto` copies the content into the existing file with
/// interrupts held. A file the running user may not write is never
/// replaced.
Replacement replaceFile(const std::string& path, FileHandle input, const FileState& pinned,
                        FileHandle source, CopyInto copyInto);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_REPLACE_H
