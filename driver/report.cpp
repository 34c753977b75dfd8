#include "driver/report.h"

#include <cstdio>

#include "messages/messages.h"

namespace {

struct Entry {
  const char* text;  // a printf format taking the detail when `named`
  bool named;
  Channel channel;
};

// The one table from a message to its bytes and stream.
Entry entryOf(MessageId message) {
  const Channel out = Channel::StandardOutput;
  const Channel err = Channel::StandardError;
  switch (message) {
    case MessageId::NoInputPath: return {msg::kNoInputPath, false, err};
    case MessageId::NoOutputPath: return {msg::kNoOutputPath, false, err};
    case MessageId::TooManyPaths: return {msg::kTooManyPaths, false, err};
    case MessageId::SameFile: return {msg::kSameFile, false, err};
    case MessageId::InputNotFound: return {msg::kInputNotFound, true, err};
    case MessageId::InputNotOpened: return {msg::kInputNotOpened, true, err};
    case MessageId::InputReadFailed: return {msg::kInputReadFailed, true, err};
    case MessageId::NotSwf: return {msg::kNotSwf, true, err};
    case MessageId::NotRegularFile: return {msg::kNotRegularFile, true, err};
    case MessageId::PathNotResolved: return {msg::kPathNotResolved, true, err};
    case MessageId::LzmaNotSupported: return {msg::kLzmaNotSupported, false, err};
    case MessageId::TempFileNotCreated: return {msg::kTempFileNotCreated, false, err};
    case MessageId::WriteBackFailed: return {msg::kWriteBackFailed, true, err};
    case MessageId::InputChanged: return {msg::kInputChanged, true, err};
    case MessageId::InputBusyWaiting: return {msg::kInputBusyWaiting, true, err};
    case MessageId::InputBusy: return {msg::kInputBusy, true, err};
    // The output stream's failures have always gone to standard output.
    case MessageId::InitializeFailed: return {msg::kInitializeFailed, true, out};
    case MessageId::WriteFailed: return {msg::kWriteFailed, true, out};
    case MessageId::TerminateFailed: return {msg::kTerminateFailed, true, out};
    case MessageId::InflateInitFailed: return {msg::kInflateInitFailed, true, err};
    case MessageId::InflateFailed: return {msg::kInflateFailed, true, err};
    case MessageId::InflateEndFailed: return {msg::kInflateEndFailed, true, err};
    case MessageId::FirstTagNotFileAttributes: return {msg::kFirstTagNotFileAttributes, true, err};
  }
  return {"", false, err};
}

}  // namespace

Channel channelOf(MessageId message) { return entryOf(message).channel; }

std::string reportText(const Report& report) {
  const Entry entry = entryOf(report.message);
  if (!entry.named) return entry.text;
  const int length = std::snprintf(nullptr, 0, entry.text, report.detail.c_str());
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(&text[0], text.size(), entry.text, report.detail.c_str());
  text.resize(static_cast<size_t>(length));
  return text;
}

void report(const Report& report) {
  const std::string text = reportText(report);
  std::FILE* stream = channelOf(report.message) == Channel::StandardOutput ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), stream);
}

void reportUsage(unsigned major, unsigned minor, unsigned patch, unsigned build) {
  std::printf(msg::kUsage, major, minor, patch, build);
}
