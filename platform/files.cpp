// The part of files.h that is the same on every system.
#include "platform/files.h"

namespace platform {

bool sameFile(const FileState& a, const FileState& b) {
  return a.device == b.device && a.index == b.index;
}

bool unchanged(const FileState& a, const FileState& b) {
  // The status change time too: a same-size edit can put the modification
  // time back, but not that. Windows leaves it 0 on both sides.
  return sameFile(a, b) && a.size == b.size && a.modified == b.modified &&
         a.statusChanged == b.statusChanged;
}

}  // namespace platform
