// Inside the platform: a check that wants only whether a value was had.
#ifndef QUILLORN_PLATFORM_TAKEN_H
#define QUILLORN_PLATFORM_TAKEN_H

#include "result/result.h"

namespace platform {

/// Copies the value of `result` into `into`. @returns false, leaving `into`,
/// where `result` failed.
template <typename T>
bool taken(const Result<T>& result, T& into) {
  if (!result) return false;
  into = *result;
  return true;
}

}  // namespace platform

#endif  // QUILLORN_PLATFORM_TAKEN_H
