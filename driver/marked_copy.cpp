#include "driver/marked_copy.h"

#include <cstring>

#include "platform/copy.h"

bool copyMarked(platform::FileHandle target, platform::FileHandle source, uint64_t size) {
  // Signature and Version (4 bytes), then FileLength (4 bytes).
  char header[8];
  if (size < 8 || !platform::readAllAt(source, header, 8, 0)) return false;
  char realLength[4];
  std::memcpy(realLength, header + 4, 4);
  std::memset(header + 4, 0, 4);
  if (!platform::writeAllAt(target, header, 8, 0) || !platform::flushToDisk(target)) return false;
  if (!platform::copyRange(source, 8, target, 8, size - 8)) return false;
  if (!platform::truncateFile(target, size) || !platform::flushToDisk(target)) return false;
  return platform::writeAllAt(target, realLength, 4, 4) && platform::flushToDisk(target);
}
