#include "driver/empty_file_guard.h"

#include "platform/platform.h"

CEmptyFileGuard::~CEmptyFileGuard() {
  if (platform::isEmptyRegularFile(path)) platform::deleteFile(path);
}
