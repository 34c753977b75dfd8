#ifndef QUILLORN_DRIVER_PASS_FAILURE_H
#define QUILLORN_DRIVER_PASS_FAILURE_H

#include <string>

#include "driver/conversion_pass.h"
#include "driver/report.h"

/// A pass that failed, saying `report`.
inline PassResult failed(const Report& report) {
  PassResult result;
  result.outcome = PassOutcome::Failed;
  result.report = report;
  return result;
}

/// A pass that failed, saying `message` of `detail`, with the system's
/// error behind it where there is one.
inline PassResult failed(MessageId message, const std::string& detail = std::string(), int systemError = 0) {
  return failed(Report{message, detail, systemError});
}

#endif  // QUILLORN_DRIVER_PASS_FAILURE_H
