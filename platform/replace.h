// Replacing the input of /O by its result: a new file beside it that takes
// its place, or a copy into the input itself.
#ifndef QUILLORN_PLATFORM_REPLACE_H
#define QUILLORN_PLATFORM_REPLACE_H

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "platform/handle.h"
#include "platform/owned_file.h"
#include "result/result.h"

namespace platform {

/// The input as the file beside it (or the kept result) sees it: its name
/// in that file's folder (COwnedFile::folder, folderPath), and a path that
/// must still name it at the last check (empty: none, as under /S).
struct InputPlace {
  std::string name;
  std::string givenPath;
};

/// Creates ".qui….tmp" (exclusively, mode 0600, open for reading and
/// writing) in the folder of `file`, which must be the file `pinned`
/// describes, open and locked as `input`, and gives it the input's owner
/// and group, owned by `beside`. @returns where the input lies as that
/// file sees it; a failure (TempFileNotCreated, with the system's error
/// where a call failed), with nothing made, where the result cannot take
/// the input's place that way: `file` has no folder, the directory takes
/// no new file or is append-only, the input has more than one link or none, the running user
/// may not write it, the owner or group cannot be kept.
/// Windows: ".qui….tmp" in the folder of the input's final path (links and
/// junctions resolved); its access control comes with ReplaceFileW.
Result<InputPlace> createFileBeside(const FileInFolder& file, FileHandle input, const FileState& pinned,
                                    COwnedFile& beside);

/// How a replacement went.
enum class Replacement {
  Replaced,      // the input holds the new content
  Changed,       // the input changed or its path names another file: nothing was
                 // replaced, or (after the copy into the input had begun) the input
                 // is left marked unfinished, FileLength 0
  Impossible,    // the file beside cannot keep the input's mode, attributes or ACL:
                 // it is whole, and is to be copied into the input instead
  Failed,        // nothing was replaced, or the fallback copy left FileLength 0
  BackupExists,   // FILE.bak appeared meanwhile: nothing was replaced
  BackupNotMade,  // FILE.bak cannot be made (a name the folder cannot take, no
                  // room, no descriptor): nothing was replaced, and nothing of the
                  // backup is left
};

/// How a replacement went, and the system's error the route ended on where
/// it is not Replaced (0 for Replaced): the reason of Failed and of
/// BackupNotMade. It is taken as the route returns, before anything else
/// runs, since a route fails in many calls.
struct ReplaceOutcome {
  Replacement route;
  int systemError = 0;
};

/// Gives the finished file `beside` the input's mode (set-user-ID and
/// set-group-ID bits included), extended attributes, access ACL (none if
/// the input has none) and, on Linux, the file flags a user may set
/// (FS_IOC_GETFLAGS: no dump, no atime, sync, compression), flushes it and,
/// after a last check of the input (identity from its path and from
/// `input`, size, times), puts it in place of the input; then flushes the
/// directory. On Linux the two are swapped atomically and the file swapped
/// out is checked once more, and swapped back if it changed meanwhile; on a
/// file system that cannot swap, it is renamed over the input right after
/// the last check. With `backup`, the file swapped out is renamed to
/// FILE.bak beside it by a rename that never replaces (BackupExists, the
/// input swapped back, if one appeared meanwhile; BackupNotMade, the same,
/// where the rename fails otherwise); without the swap FILE.bak is a second
/// link of the input, made first. Windows: the input's
/// attributes (hidden, system, archive, not indexed), the check, then
/// ReplaceFileW, which gives the new file the input's access control; with
/// `backup` FILE.bak is first made as an empty file of this run
/// (BackupExists where a file has the name, BackupNotMade where the folder
/// takes none), and ReplaceFileW moves the input over exactly that file,
/// so the old bytes are never under another name; where ReplaceFileW
/// refuses (a holder of the input without delete sharing, an attribute or
/// ACL it cannot merge), Impossible, and the empty FILE.bak goes. After
/// Replaced the file beside is gone; after Changed, Impossible or Failed it
/// holds the whole result; after BackupExists and BackupNotMade too, and
/// the input was not touched.
ReplaceOutcome replaceWithFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                     const FileState& pinned, bool backup);

/// replaceWithFileBeside in two halves around a barrier that makes many
/// files beside durable together. The first gives `beside` the input's
/// mode, attributes, ACL and flags: Replaced when it has them all (nothing
/// is replaced yet), Impossible or Failed as replaceWithFileBeside says.
/// Windows: nothing (Replaced); its second half does it all.
ReplaceOutcome prepareFileBeside(COwnedFile& beside, FileHandle input);

/// The second half, once `beside` (and, with `backup`, the input) is
/// durable: the last check, the swap, FILE.bak, as replaceWithFileBeside,
/// but neither the file nor the folder is flushed: the caller flushes
/// beside.folder() before it says the input done. Never Impossible on
/// POSIX. Windows: the whole of replaceWithFileBeside, flushes included.
ReplaceOutcome swapInFileBeside(COwnedFile& beside, const InputPlace& place, FileHandle input,
                                const FileState& pinned, bool backup);

/// Creates the file that keeps the whole result of a copy into the input
/// until that copy is finished: ".qui-NAME.tmp" beside the input NAME,
/// `file`, in its folder (exclusively, mode 0600, open for reading and
/// writing), owned by `kept`; @returns where the input lies. The
/// caller holds the input's lock and has found it whole (not marked
/// unfinished): a file of that name is then what a run that died left, and
/// is replaced. A failure (TempFileNotCreated, with the system's error
/// where a call failed), with nothing made, where the folder of the real
/// file cannot be found or takes no file that can be removed again
/// (unwritable; POSIX: append-only), or the name is taken by anything but a
/// file.
Result<InputPlace> createKeptResult(const FileInFolder& file, COwnedFile& kept);

/// The kept result's path for the input `file` (see createKeptResult),
/// qualified, if such a file exists; empty if there is none.
std::string keptResultOf(const FileInFolder& file);

/// Renames the whole file beside to the kept result's name, so that a copy
/// into the input cut by a kill leaves it where the user is told to look;
/// as for createKeptResult, a file of that name is a dead run's and is
/// replaced. @returns false, leaving it as it was, where that name is taken
/// by anything but a file.
bool renameToKeptResult(COwnedFile& beside, const InputPlace& place);

/// Whether the input `file` (open as `input`) can be written back by either
/// route. Where it cannot: InputNotWritable, naming nothing, with the
/// system's error (POSIX: the errno, as EACCES for a file the running user
/// may not write, EPERM for an immutable or append-only one; Windows: the
/// error of opening it for writing, as a holder sharing reading only).
Result<> writeBackRefusal(const FileInFolder& file, FileHandle input);

/// Where FILE.bak would go for the input `file`: beside it, in its folder.
enum class BackupPlace {
  Free,      // no such file: it can be made
  Exists,    // a file of that name exists
  Unusable,  // the folder takes no new file
};
/// What lies there, and the qualified path of FILE.bak (in any case).
struct BackupSpot {
  BackupPlace place;
  std::string path;
};
BackupSpot backupPlaceOf(const FileInFolder& file);

/// How a copy into the input went.
enum class CopyOutcome {
  Copied,   // the input holds exactly the result
  Failed,   // a system call failed: the input is untouched or marked unfinished
  Changed,  // what the input holds after the copy is not exactly the result
            // (another program wrote to it meanwhile): left marked unfinished
};

/// The last check of the input: true while it is still the unchanged file
/// pinned. A copy calls it right before its first write.
using LastCheck = std::function<bool()>;

/// Reserves the room for the result in the input. @returns false if it
/// cannot be had.
using Reserve = std::function<bool()>;

/// Copies the whole content of `source`, `size` bytes, into the existing
/// file `target`, whose bytes `current` reads (the same file, open for
/// reading), so that a cut copy never passes for finished; `stillPinned`
/// after its own reading, then `room` (Failed if it says no), right before
/// the first write (Changed if the check says no).
using CopyInto = CopyOutcome (*)(FileHandle target, FileHandle current, FileHandle source, uint64_t size,
                                 const LastCheck& stillPinned, const Reserve& room);

/// Puts the whole content of `source` (a finished SWF) into the input
/// `file`, which must still be the file `pinned` describes, open and locked
/// as `input`. With `backup`, FILE.bak is first made beside it as a copy
/// (a reflink where the file system has one) of its bytes, mode, owner,
/// times and attributes, flushed, and linked into place under its name,
/// never over another file (BackupExists; BackupNotMade where it cannot be
/// made or moved there, as for a name the folder cannot take or a full
/// drive: the input untouched, nothing of the copy left). Then the room is reserved
/// where the result is longer (if it cannot be, the input stays byte for
/// byte; Windows: an allocation size or, where the system cannot reserve,
/// the volume's free space), and, after a last check of the input,
/// `copyInto` copies the content into the existing file with interrupts
/// held. Set-user-ID and set-group-ID bits, which the kernel clears on a
/// write, and a file capability are put back as far as the running user
/// may. After the copy the name must still be the file's (Changed).
ReplaceOutcome replaceFile(const FileInFolder& file, FileHandle input, const FileState& pinned,
                           FileHandle source, CopyInto copyInto, bool backup);

}  // namespace platform

#endif  // QUILLORN_PLATFORM_REPLACE_H
