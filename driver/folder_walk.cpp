#include "driver/folder_walk.h"

#include <algorithm>
#include <vector>

#include "driver/report.h"
#include "platform/folders.h"
#include "platform/handle.h"
#include "platform/paths.h"

namespace {

bool endsInSwf(const std::string& name) {
  // Without this check size() - 4 would wrap for a shorter name and substr would throw.
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".swf";
}

// What /O leaves beside an input while it works: never an input itself.
bool isOwnFile(const std::string& name) { return name.compare(0, 4, ".qui") == 0; }

std::string qualified(const std::string& path) {
  const Result<std::string> shown = platform::qualifyPath(path);
  return shown ? *shown : path;
}

// The order of the whole paths' bytes, one folder at a time: a folder's
// name sorts as if it ended in the separator that its files' paths have
// after it ('.' comes before '/', so "a.swf" before "a/b.swf").
std::string sortKey(const platform::FolderEntry& entry) {
  return entry.kind == platform::EntryKind::Folder ? entry.name + "/" : entry.name;
}

void walk(platform::FileHandle folder, const std::string& folderPath, const WalkVisitor& visitor) {
  platform::FolderRead read = platform::readFolder(folder, folderPath);
  std::vector<platform::FolderEntry>& entries = read.entries;
  if (!read.read) {
    visitor.failure(std::move(read.read).named(qualified(folderPath)).report());
    // What was read before the failure is still walked.
  }
  std::sort(entries.begin(), entries.end(), [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
    return sortKey(a) < sortKey(b);
  });
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = platform::joinPath(folderPath, entry.name);
    if (entry.kind == platform::EntryKind::Folder) {
      Result<platform::UniqueHandle> below = platform::openFolderIn(folder, folderPath, entry.name);
      if (below) {
        walk(below->get(), path, visitor);
      } else {
        // A link in the folder's place, or a folder that cannot be read.
        visitor.failure(std::move(below).named(qualified(path)).report());
      }
    } else if (entry.kind == platform::EntryKind::RegularFile && endsInSwf(entry.name) && !isOwnFile(entry.name)) {
      platform::FileInFolder file;
      file.folder = folder;
      file.folderPath = folderPath;
      file.name = entry.name;
      visitor.input(file, path);
    } else if (visitor.passedOver && entry.kind != platform::EntryKind::Folder) {
      if (isOwnFile(entry.name)) {
        visitor.passedOver(path, PassedOver::OwnName);
      } else if (endsInSwf(entry.name) && entry.kind == platform::EntryKind::Other) {
        visitor.passedOver(path, PassedOver::NotRegular);
      }
    }
  }
}

}  // namespace

bool walkInputs(const std::string& path, const WalkVisitor& visitor) {
  const Result<std::string> qualifiedPath = platform::qualifyPath(path);
  if (!qualifiedPath) return false;
  const std::string& shown = *qualifiedPath;
  const std::string toOpen = platform::pathToOpen(path, shown);
  if (!platform::isFolder(toOpen)) return false;
  Result<platform::UniqueHandle> folder = platform::openFolder(toOpen);
  if (!folder) {
    visitor.failure(std::move(folder).named(shown).report());
    return true;
  }
  walk(folder->get(), toOpen, visitor);
  return true;
}
