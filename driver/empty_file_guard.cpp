/*
 * Hands the empty-file check to the platform layer once watch() has run.
 */
#include "driver/empty_file_guard.h"

CEmptyFileGuard::~CEmptyFileGuard() {
  if (watching) platform::deleteIfEmptyOutput(path, opened);
}
