#include "driver/folder_walk.h"

#include <algorithm>

#include "driver/report.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace {

bool endsInSwf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return end == ".swf";
}

// What /O leaves beside an input while it works: never an input itself.
bool isOwnFile(const std::string& name) { return name.compare(0, 4, ".qui") == 0; }

PassedOverHook passedOverHook = nullptr;

void walk(const std::string& folder, std::vector<std::string>& inputs, bool& failed) {
  std::vector<platform::FolderEntry> entries;
  int error = 0;
  if (!platform::readFolder(folder, entries, error)) {
    std::string qualified;
    if (!platform::qualifyPath(folder, qualified)) qualified = folder;
    Report unread{MessageId::FolderNotRead, qualified};
    unread.systemError = error;
    report(unread);
    failed = true;
    // What was read before the failure is still walked.
  }
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = platform::joinPath(folder, entry.name);
    if (entry.kind == platform::EntryKind::Folder) {
      walk(path, inputs, failed);
    } else if (entry.kind == platform::EntryKind::RegularFile && endsInSwf(entry.name) && !isOwnFile(entry.name)) {
      inputs.push_back(path);
    } else if (passedOverHook != nullptr && entry.kind != platform::EntryKind::Folder) {
      if (isOwnFile(entry.name)) {
        passedOverHook(path, PassedOver::OwnName);
      } else if (endsInSwf(entry.name) && entry.kind == platform::EntryKind::Other) {
        passedOverHook(path, PassedOver::NotRegular);
      }
    }
  }
}

}  // namespace

void setPassedOverHook(PassedOverHook hook) { passedOverHook = hook; }

std::vector<std::string> inputsOf(const std::string& path, bool& failed) {
  std::string qualified;
  if (!platform::qualifyPath(path, qualified) || !platform::isFolder(platform::pathToOpen(path, qualified))) {
    return {path};
  }
  std::vector<std::string> inputs;
  walk(platform::pathToOpen(path, qualified), inputs, failed);
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}
