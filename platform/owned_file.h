// The one owner of every file a run makes: the file beside the input, the
// kept result, the temporary file the backup's copy, a two-path output.
#ifndef QUILLORN_PLATFORM_OWNED_FILE_H
#define QUILLORN_PLATFORM_OWNED_FILE_H

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/handle.h"
#include "result/result.h"

namespace platform {

/// A file this run made, from its creation on: an interrupt deletes it, and
/// so does the end of its owner's scope (only while its name still names
/// the file open, never another file put there), unless it was kept or
/// committed. It is made by a name in a folder: POSIX, the folder's
/// descriptor (the owner's own); Windows, which holds no folder open, the
/// folder's path (folder() is kNoFile). A two-path output has no folder
/// on either: its name is the path it was opened by.
class COwnedFile {
 public:
  COwnedFile() = default;
  COwnedFile(const COwnedFile&) = delete;
  COwnedFile& operator=(const COwnedFile&) = delete;
  ~COwnedFile() { discard(); }

  /// Creates `name` in `folder` (POSIX: taken over only on success;
  /// Windows: empty, the file goes to `folderPath` + `name`) exclusively,
  /// never through a link, readable and writable by its owner only (POSIX
  /// mode 0600; Windows shared for reading and deletion), and registers it
  /// for interrupts, both with interrupts held. `folderPath` is the
  /// folder's path as messages show it (Windows: ending in a backslash).
  /// @returns false, with nothing made, where it cannot be.
  bool create(UniqueHandle& folder, const std::string& folderPath, const std::string& name);

  /// The same under a new name of this run's, ".qui….tmp".
  bool createUnique(UniqueHandle& folder, const std::string& folderPath);

  /// The same in the temporary directory (TMPDIR or /tmp; Windows:
  /// GetTempPath) under a new name "qui….tmp". Where no file could be
  /// made: TempFileNotCreated, with the system's error.
  Result<> createTemporary();

  /// Creates (or truncates) the output at `path` for writing, as fopen
  /// "wb" does, and gives a stream on it, which the caller owns and closes.
  /// POSIX: an interrupt deletes it while the path still names it, if it is
  /// a regular file; Windows: an interrupt leaves it. The end of the
  /// owner's scope deletes it only while the path names it (not a link to
  /// it, not another file put there since), it is regular and still empty:
  /// what a run that failed before writing anything leaves. The stream is
  /// never null; a failure is InitializeFailed, naming nothing, with the
  /// system's error.
  Result<std::FILE*> createOutput(const std::string& path);

  /// Deletes the file now, as the end of the scope would, and closes it.
  void discard();

  /// Closes the file and leaves it where it is, past the run and any
  /// interrupt: it holds a whole result, and the report names it.
  void keep();

  /// It took its place under another name (renamed, replaced or linked
  /// there): it is no longer this run's to delete, and is closed. Call
  /// with interrupts held where the move was made with them held.
  void committed();

  /// It was renamed to `name` in its folder; an interrupt now deletes it
  /// under that name. Call with interrupts held.
  void renamed(const std::string& name);

  /// Windows: closes the handle for a move by name, which no handle of
  /// ours may hold, and no longer deletes it on an interrupt. Call with
  /// interrupts held.
  void letGo();
  /// Windows: after a move that did not happen, opens the same file (as
  /// `made`) by its path again and registers it again. @returns false, and
  /// owns nothing, where the name is no longer that file's.
  bool takeBack(const FileState& made);

  bool made() const { return static_cast<bool>(file); }
  FileHandle folder() const { return folderHandle.get(); }
  const std::string& folderPath() const { return folderShown; }
  const std::string& name() const { return fileName; }
  /// Qualified, for messages.
  const std::string& path() const { return shownPath; }
  FileHandle handle() const { return file.get(); }

 private:
  void forget();
  void discardOutput();

  UniqueHandle folderHandle;
  std::string folderShown;
  std::string fileName;
  std::string shownPath;
  UniqueHandle file;
  bool output = false;  // a two-path output, open under a stream of the caller's
  FileState opened;     // the output's identity once opened
};

}  // namespace platform

#endif  // QUILLORN_PLATFORM_OWNED_FILE_H
