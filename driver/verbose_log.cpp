#include "driver/verbose_log.h"

#include <cstdio>
#include <mutex>

#include "driver/report.h"
#include "messages/messages.h"
#include "platform/paths.h"

namespace {

// Seen as each file is done, also through a pipe.
void print(const std::string& line) { writeOutput(OutputPiece{Channel::StandardOutput, line, true}); }

// Measures with a null buffer, then prints for real. Formats that use fewer values ignore the
// surplus arguments, as printf permits.
std::string formatted(const char* format, const char* path, unsigned first = 0, unsigned second = 0) {
  const int length = std::snprintf(nullptr, 0, format, path, first, second);
  if (length <= 0) return std::string();
  // Room for the terminating NUL snprintf writes: 10 characters need 11 bytes, and resize() drops
  // the extra one.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, path, first, second);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

void reportPassedOver(const std::string& path, PassedOver why) {
  const Result<std::string> qualifiedPath = platform::qualifyPath(path);
  const std::string shown = printedPath(qualifiedPath ? *qualifiedPath : path);
  const std::string line =
      formatted(why == PassedOver::OwnName ? msg::kVerbosePassedOverOwn : msg::kVerbosePassedOverLink, shown.c_str());
  if (!line.empty()) print(line + "\n");
}


void CVerboseLog::fileDone(const std::string& path, bool failed, const PassResult& result, const PassMode& mode) {
  const std::lock_guard<std::mutex> held(counting);
  ++files;
  const std::string shown = printedPath(path);
  std::string line;
  if (failed || !result) {
    ++failures;
    line = formatted(msg::kVerboseFailed, shown.c_str());
  } else if (result->refused) {
    ++skipped;
    const PassEffect& effect = result->effect;
    line = effect.playsAsAvm2 ? formatted(msg::kVerboseSkippedAvm2, shown.c_str())
                              : formatted(msg::kVerboseSkipped, shown.c_str(), effect.versionBefore);
  } else {
    ++converted;
    const PassEffect& effect = result->effect;
    line = formatted(mode.revert ? msg::kVerboseReverted : msg::kVerboseConverted, shown.c_str(),
                     effect.versionBefore, effect.versionAfter);
    if (effect.attributes == AttributesChange::Moved) line += msg::kVerboseAttributesMoved;
    if (effect.attributes == AttributesChange::Inserted) line += msg::kVerboseAttributesInserted;
  }
  if (enabled) print(line + "\n");
}

void CVerboseLog::otherFailure() {
  const std::lock_guard<std::mutex> held(counting);
  ++failures;
  ++others;
}

void CVerboseLog::finish() {
  const std::lock_guard<std::mutex> held(counting);
  if (!enabled || files + others < 2) return;
  const int length = std::snprintf(nullptr, 0, msg::kVerboseTotals, converted, skipped, failures);
  if (length <= 0) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), msg::kVerboseTotals, converted, skipped, failures);
  text.resize(static_cast<size_t>(length));
  print(text);
}
