#ifndef QUILLORN_DRIVER_PASS_FAILURE_H
#define QUILLORN_DRIVER_PASS_FAILURE_H

#include <string>

#include "driver/report.h"

/// A step of the pass that failed, saying `message` of `detail`, with the
/// system's error behind it where there is one: any Result takes it.
inline Report failed(MessageId message, const std::string& detail = std::string(), int systemError = 0) {
  return Report{message, detail, systemError};
}

#endif  // QUILLORN_DRIVER_PASS_FAILURE_H
