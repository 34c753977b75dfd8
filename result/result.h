#ifndef QUILLORN_RESULT_RESULT_H
#define QUILLORN_RESULT_RESULT_H

#include <cassert>
#include <string>
#include <utility>
#include <variant>

#include "result/report.h"

/// What a call that can fail gives back: its value, or the Report of what
/// failed, made where it failed (the system's error taken right there, never
/// read again later). A caller that knows more (the path a message names)
/// may add it with named(). Result<> is a step without a value.
template <typename T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : held(std::in_place_index<0>, std::move(value)) {}
  Result(Report failure) : held(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return held.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; only after ok().
  T& value() {
    assert(ok());
    return std::get<0>(held);
  }
  const T& value() const {
    assert(ok());
    return std::get<0>(held);
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  /// What failed; only after !ok().
  const Report& report() const {
    assert(!ok());
    return std::get<1>(held);
  }
  Report& report() {
    assert(!ok());
    return std::get<1>(held);
  }

  /// The same failure, naming `detail` where the call that failed could not.
  Result&& named(const std::string& detail) && {
    if (!ok() && std::get<1>(held).detail.empty()) std::get<1>(held).detail = detail;
    return std::move(*this);
  }

 private:
  std::variant<T, Report> held;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Report failure) : failed(true), failure(std::move(failure)) {}

  bool ok() const { return !failed; }
  explicit operator bool() const { return ok(); }

  const Report& report() const {
    assert(failed);
    return failure;
  }
  Report& report() {
    assert(failed);
    return failure;
  }

  Result&& named(const std::string& detail) && {
    if (failed && failure.detail.empty()) failure.detail = detail;
    return std::move(*this);
  }

 private:
  bool failed = false;
  Report failure{MessageId::NoInputPath, std::string()};
};

/// A step that went well.
inline Result<> succeeded() { return Result<>(); }

#endif  // QUILLORN_RESULT_RESULT_H
