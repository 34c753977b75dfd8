// libFuzzer target: the real conversion pass and output stream on arbitrary
// bytes, in both modes, with every result checked against what the run
// promises:
//   - an input that does not begin with "FWS", "CWS" or "ZWS" fails with a
//     message on standard error, before any output file exists;
//   - an input the gate does not let through is refused silently and no
//     output file appears: by its Version, or with /A by the first tag, as a
//     player sees it (a FileAttributes tag with the ActionScript3 bit set);
//   - a compressed body that zlib cannot decode whole fails with a message
//     on standard error and nothing on standard output; so does a "ZWS"
//     one that the LZMA decoder refuses (this model decodes no LZMA: a
//     "ZWS" input that decodes must finish with a header of the right kind
//     and Version, or be skipped by the gate);
//   - everything else finishes with an output whose header is right and
//     whose body (decoded, for "CWS") is the input body with at most the
//     one FileAttributes flags byte changed, and exactly that one; with /A
//     the FileAttributes tag is then moved first, or 6 bytes of one are
//     inserted there, or the body is left so; a conversion without /A says
//     that its first tag is not FileAttributes exactly when it is not; /A
//     keeps a Version of 9 or more; a revert says it holds DoABC exactly
//     when the listing's walk of the whole movie finds one.
// The expected body is worked out here on its own, from the input bytes,
// without the converter's code. A "CWS" output is judged by its decoded
// body only: how it is compressed is the converter's choice (its rest may
// be the input's own compressed bytes).
//
// Each input that converts is then converted once more on a full disk: a
// file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) somewhere inside the
// output, picked from the input's bytes so that a finding reproduces. That
// run must never finish; it reports the output stream's failure on standard
// output, and what it leaves is a piece of the whole output with FileLength
// still 0.
//
// The pass prints nothing: it returns what failed, and the checks read the
// text and the stream that the run would print it on.
//
// Every input is listed too (/L), in both modes: the listing must read the
// file without changing it or making any other, and its kind, header
// fields, body length and verdict must be what the input's bytes say.
//
// Where the build has a second inflater, every "CWS" input is converted in
// every mode and listed once more with zlib alone (QUILLORN_INFLATER=zlib):
// the outcome, what the run prints, its warnings, a finished output's bytes
// and the listing must be the same; a failed run's leftover is unfinished
// with both and the same as far as both got.
#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver/conversion_pass.h"
#include "driver/edit_window.h"
#include "driver/listing.h"
#include "driver/report.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Workspace {
  std::string dir;
  std::string input;
  std::string output;
};

Workspace* workspace = nullptr;

[[noreturn]] void broken(const char* what, const char* mode) {
  std::string text = std::string("quillorn_fuzz: ") + mode + ": " + what + "\n";
  if (::write(2, text.data(), text.size()) < 0) {
    // Nothing more can be said.
  }
  abort();
}

void removeWorkspace() {
  if (workspace == nullptr) return;
  unlink(workspace->input.c_str());
  unlink(workspace->output.c_str());
  rmdir(workspace->dir.c_str());
}

bool readWholeFile(const std::string& path, Bytes& data) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  data.clear();
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// How a pass came back, as the checks below tell it apart: a failure of
// the commit is the output stream's TerminateFailed.
enum class PassOutcome { Refused, Finished, CommitFailed, Failed };

PassOutcome outcomeOf(const PassResult& pass) {
  if (!pass) {
    return pass.report().message == MessageId::TerminateFailed ? PassOutcome::CommitFailed : PassOutcome::Failed;
  }
  return pass->refused ? PassOutcome::Refused : PassOutcome::Finished;
}

struct FuzzPass {
  PassOutcome outcome;
  bool hadOutput;    // the output file exists after the pass
  bool warned;       // the pass asks the run to warn of the first tag
  bool holdsAbc;     // the pass asks the run to warn of AS3 code
  Bytes printedOut;  // what the run would print on standard output
  Bytes printedErr;  // and on standard error
  MessageId message = MessageId::NoInputPath;  // the report's, where the pass failed
};

// One conversion pass from the input file to the output file. `sizeLimit`
// is the file size limit for its duration, or RLIM_INFINITY.
FuzzPass runPass(bool revert, bool first, rlim_t sizeLimit) {
  unlink(workspace->output.c_str());
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // A write past the limit must fail instead of ending the process; libFuzzer
  // has its own handler for SIGXFSZ, given back afterwards.
  struct sigaction ignore = {};
  struct sigaction savedHandler = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &savedHandler);
  if (sizeLimit != RLIM_INFINITY) {
    const struct rlimit limited = {sizeLimit, saved.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) broken("cannot set the file size limit", "setup");
  }
  FuzzPass result;
  PassMode passMode;
  passMode.revert = revert;
  passMode.fileAttributesFirst = first;
  const PassResult pass = runConversionPass(workspace->input, workspace->input, workspace->output, passMode);
  result.outcome = outcomeOf(pass);
  result.warned = pass && pass->warning;
  result.holdsAbc = pass && pass->holdsAbc;
  struct stat info;
  result.hadOutput = stat(workspace->output.c_str(), &info) == 0;
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &savedHandler, nullptr);
  if (!pass) {
    const Report& failure = pass.report();
    result.message = failure.message;
    const std::string text = reportText(failure);
    Bytes& printed = channelOf(failure.message) == Channel::StandardOutput ? result.printedOut
                                                                           : result.printedErr;
    printed.assign(text.begin(), text.end());
  }
  return result;
}

uint32_t littleEndian32(const unsigned char* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The whole zlib stream at `data`, decoded in one go. @returns false if it
// is damaged, needs a dictionary or ends before its end; `trailing` gets the
// count of bytes after it.
bool inflateAll(const unsigned char* data, size_t size, Bytes& decoded, size_t& trailing) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit(&stream) != Z_OK) broken("inflateInit of the checker failed", "setup");
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  decoded.clear();
  unsigned char buffer[65536];
  int result;
  do {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    decoded.insert(decoded.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  } while (result == Z_OK);
  trailing = stream.avail_in;
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

// A tag header as the model reads it.
struct Tag {
  unsigned long long at;
  unsigned long long header;
  unsigned long long length;
  unsigned code;
};

// The tags whose headers lie within the edit window of the body, from
// the first one after the RECT, FrameRate and FrameCount.
std::vector<Tag> tagsOfFirstChunk(const Bytes& body) {
  std::vector<Tag> tags;
  const size_t window = std::min<size_t>(body.size(), kEditWindow);
  if (window == 0) return tags;
  unsigned long long at = (5ull + 4ull * (body[0] >> 3) + 7ull) / 8ull + 4ull;
  while (at + 2 <= window) {
    const unsigned value = body[at] | body[at + 1] << 8;
    Tag tag = {at, 2, value & 0x3Fu, value >> 6};
    if (tag.length == 0x3F) {
      if (at + 6 > window) break;
      tag.length = littleEndian32(&body[at + 2]);
      tag.header = 6;
    }
    if (tag.code == 0) break;
    tags.push_back(tag);
    at += tag.header + tag.length;
  }
  return tags;
}

bool isFileAttributesWithFlags(const Tag& tag, size_t window) {
  return tag.code == 69 && tag.length != 0 && tag.at + tag.header < window;
}

// The player's rule: the first tag of the body's edit window is a
// FileAttributes tag with a flags byte whose ActionScript3 bit is set.
bool playsAsAvm2(const Bytes& body) {
  const size_t window = std::min<size_t>(body.size(), kEditWindow);
  const std::vector<Tag> tags = tagsOfFirstChunk(body);
  return !tags.empty() && isFileAttributesWithFlags(tags[0], window) &&
         (body[tags[0].at + tags[0].header] & 0x08) != 0;
}

// Whether a plain conversion of `body` must warn: the first tag's header
// lies within the edit window and is not FileAttributes with a flags byte.
bool mustWarn(const Bytes& body) {
  const size_t window = std::min<size_t>(body.size(), kEditWindow);
  if (window == 0) return false;
  const unsigned long long first = (5ull + 4ull * (body[0] >> 3) + 7ull) / 8ull + 4ull;
  if (first + 2 > window) return false;
  const std::vector<Tag> tags = tagsOfFirstChunk(body);
  return tags.empty() || !isFileAttributesWithFlags(tags[0], window);
}

// The movie's FileAttributes tag as /A finds it in `body`: the first one
// with a flags byte before the first ShowFrame or End, however far in. A
// tag that is not first must lie wholly within the body to be moved.
// @returns false where there is none; `tag` is it otherwise.
bool firstFrameAttributes(const Bytes& body, Tag& found) {
  if (body.empty()) return false;
  const unsigned long long first = (5ull + 4ull * (body[0] >> 3) + 7ull) / 8ull + 4ull;
  unsigned long long at = first;
  while (at + 2 <= body.size()) {
    const unsigned value = body[at] | body[at + 1] << 8;
    Tag tag = {at, 2, value & 0x3Fu, value >> 6};
    if (tag.length == 0x3F) {
      if (at + 6 > body.size()) return false;
      tag.length = littleEndian32(&body[at + 2]);
      tag.header = 6;
    }
    if (tag.code == 0 || tag.code == 1) return false;
    if (tag.code == 69 && tag.length != 0) {
      const bool flagsHere = tag.at + tag.header < body.size();
      const bool whole = tag.at + tag.header + tag.length <= body.size();
      if ((tag.at == first && flagsHere) || whole) {
        found = tag;
        return true;
      }
      return false;
    }
    at += tag.header + tag.length;
  }
  return false;
}

// What /A makes of the movie's `body`.
Bytes withFileAttributesFirst(const Bytes& body) {
  if (body.empty()) return body;
  const size_t first = (5 + 4 * (body[0] >> 3) + 7) / 8 + 4;
  if (first > body.size()) return body;
  Bytes result = body;
  Tag tag{};
  if (firstFrameAttributes(body, tag)) {
    const size_t end = static_cast<size_t>(tag.at + tag.header + tag.length);
    if (tag.at != first) {
      result.assign(body.begin(), body.begin() + first);
      result.insert(result.end(), body.begin() + tag.at, body.begin() + end);
      result.insert(result.end(), body.begin() + first, body.begin() + tag.at);
      result.insert(result.end(), body.begin() + end, body.end());
    }
    result[first + tag.header] |= 0x08;
    return result;
  }
  static const unsigned char inserted[] = {0x44, 0x11, 0x08, 0x00, 0x00, 0x00};
  result.insert(result.begin() + first, inserted, inserted + sizeof inserted);
  return result;
}

// Where the FileAttributes flags byte is that the converter must edit, or
// SIZE_MAX: the first tag after the RECT, FrameRate and FrameCount, tag by
// tag up to End, within the edit window of the body only; a header or flags
// byte that does not lie within it, or a tag of length 0, means no edit.
size_t flagsOffset(const Bytes& body) {
  const size_t window = std::min<size_t>(body.size(), kEditWindow);
  if (window == 0) return SIZE_MAX;
  const unsigned nbits = body[0] >> 3;
  unsigned long long at = (5ull + 4ull * nbits + 7ull) / 8ull + 4ull;
  while (at + 2 <= window) {
    const unsigned value = body[at] | body[at + 1] << 8;
    unsigned long long length = value & 0x3F;
    unsigned long long header = 2;
    if (length == 0x3F) {
      if (at + 6 > window) return SIZE_MAX;
      length = littleEndian32(&body[at + 2]);
      header = 6;
    }
    if ((value >> 6) == 0) return SIZE_MAX;
    if ((value >> 6) == 69) {
      if (length == 0 || at + header >= window) return SIZE_MAX;
      return static_cast<size_t>(at + header);
    }
    at += header + length;
  }
  return SIZE_MAX;
}

// The same pass once more with the disk full somewhere inside the output
// `whole` that the undisturbed pass wrote.
void checkFullDisk(const uint8_t* data, size_t size, bool revert, bool first, const Bytes& whole) {
  const char* mode = revert ? (first ? "revert /A, full disk" : "revert, full disk")
                            : (first ? "conversion /A, full disk" : "conversion, full disk");
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  // The header, the last byte, or anywhere.
  const rlim_t anywhere = hash % whole.size();
  const rlim_t limit = hash % 4 == 0 ? std::min<rlim_t>(hash % 9, whole.size() - 1)
                       : hash % 4 == 1 ? whole.size() - 1
                                       : anywhere;
  const FuzzPass pass = runPass(revert, first, limit);

  if (pass.outcome == PassOutcome::Finished) broken("an output cut by a full disk passed for finished", mode);
  if (pass.outcome == PassOutcome::Refused) broken("refused on a full disk", mode);
  if (!pass.hadOutput) broken("a full disk failed before the output stream existed", mode);
  if (pass.warned) broken("a failed run warned", mode);
  const MessageId report = pass.outcome == PassOutcome::CommitFailed ? MessageId::TerminateFailed
                                                                       : MessageId::WriteFailed;
  if (pass.message != report || pass.printedOut.empty() || !pass.printedErr.empty()) {
    broken("a full disk without the output stream's report", mode);
  }
  Bytes written;
  if (!readWholeFile(workspace->output, written)) broken("the cut output cannot be read back", mode);
  if (written.size() > limit) broken("the output outgrew the file size limit", mode);
  Bytes unfinished = whole;
  std::memset(&unfinished[4], 0, 4);
  if (!written.empty() && std::memcmp(written.data(), unfinished.data(), written.size()) != 0) {
    broken(written.size() >= 8 && std::memcmp(&written[4], "\0\0\0\0", 4) != 0
               ? "a cut output got a FileLength"
               : "a cut output is not a piece of the whole one",
           mode);
  }
  unlink(workspace->output.c_str());
}

void checkOneMode(const uint8_t* data, size_t size, bool revert, bool first) {
  const char* mode = revert ? (first ? "revert /A" : "revert") : (first ? "conversion /A" : "conversion");

  // What the input is, read here from its bytes. No movie fits in less
  // than its 8-byte header.
  const bool compressed = size >= 8 && std::memcmp(data, "CWS", 3) == 0;
  const bool lzma = size >= 8 && std::memcmp(data, "ZWS", 3) == 0;
  const bool movie = compressed || lzma || (size >= 8 && std::memcmp(data, "FWS", 3) == 0);
  const unsigned version = size >= 4 ? data[3] : 0;
  const bool passes = revert ? version >= 9 : version < 9;
  // With /A the first tag decides, once the body is known.
  const bool byPlayer = first && !revert;

  const FuzzPass pass = runPass(revert, first, RLIM_INFINITY);
  const PassOutcome outcome = pass.outcome;
  const bool hadOutput = pass.hadOutput;
  const Bytes& printedOut = pass.printedOut;
  const Bytes& printedErr = pass.printedErr;

  struct stat info;
  const bool outputExists = stat(workspace->output.c_str(), &info) == 0;

  if (pass.warned && outcome != PassOutcome::Finished) broken("a run that did not finish warned", mode);
  if (!movie) {
    if (outcome != PassOutcome::Failed || hadOutput || outputExists) {
      broken("a file that is no movie did not fail before any output", mode);
    }
    if (pass.message != MessageId::NotSwf || printedErr.empty() || !printedOut.empty()) {
      broken("a file that is no movie without its message", mode);
    }
    return;
  }
  const auto checkRefused = [&]() {
    if (outcome != PassOutcome::Refused) broken("an input the gate must skip was not refused", mode);
    if (outputExists) broken("a refused input left an output file", mode);
    if (!printedOut.empty() || !printedErr.empty()) broken("a refused input printed something", mode);
  };
  if (!byPlayer && !passes) {
    checkRefused();
    return;
  }
  if (!byPlayer && outcome == PassOutcome::Refused) broken("an input that passes the version gate was refused", mode);
  if (outcome == PassOutcome::CommitFailed) broken("the commit failed on a healthy disk", mode);

  if (lzma) {
    if (outcome == PassOutcome::Failed) {
      if (pass.message != MessageId::LzmaFailed || printedErr.empty() || !printedOut.empty()) {
        broken("ZWS input failed without its message", mode);
      }
      return;
    }
    if (outcome == PassOutcome::Refused) {
      if (!byPlayer) broken("ZWS input refused past the version gate", mode);
      checkRefused();
      return;
    }
    Bytes written;
    const unsigned outVersion = revert ? 8 : version < 9 ? 9 : version;
    if (!readWholeFile(workspace->output, written) || written.size() < 8 ||
        std::memcmp(written.data(), outVersion >= 13 ? "ZWS" : "CWS", 3) != 0 || written[3] != outVersion) {
      broken("a finished ZWS input without the header of its kind", mode);
    }
    return;
  }

  // The body as the converter must see it.
  Bytes body;
  const unsigned char* rest = size > 8 ? data + 8 : data;
  const size_t restSize = size > 8 ? size - 8 : 0;
  if (compressed) {
    size_t trailing = 0;
    if (!inflateAll(rest, restSize, body, trailing)) {
      // `body` holds what decodes before the damage. /A skips the movie
      // when its first chunk decodes whole and plays as AVM2.
      if (byPlayer && outcome == PassOutcome::Refused) {
        if (body.size() < kEditWindow || !playsAsAvm2(body)) broken("a damaged stream refused wrongly", mode);
        checkRefused();
        return;
      }
      if (outcome != PassOutcome::Failed) broken("a damaged zlib stream did not fail", mode);
      // The first chunk is read before the output is made.
      if (hadOutput && body.size() < kEditWindow) broken("an output was made for a damaged first chunk", mode);
      if (pass.message != MessageId::InflateFailed || printedErr.empty() || !printedOut.empty()) {
        broken("a damaged zlib stream failed without the inflate message", mode);
      }
      return;
    }
  } else {
    body.assign(rest, rest + restSize);
  }

  if (byPlayer && playsAsAvm2(body)) {
    checkRefused();
    return;
  }
  if (outcome != PassOutcome::Finished) broken("a good input did not finish", mode);
  if (!printedOut.empty() || !printedErr.empty()) broken("a finished conversion printed something", mode);
  Bytes written;
  if (!readWholeFile(workspace->output, written)) broken("the output cannot be read back", mode);
  if (written.size() < 8) broken("the output is shorter than its header", mode);
  if (std::memcmp(written.data(), compressed ? "CWS" : "FWS", 3) != 0) broken("wrong signature", mode);
  if (written[3] != (revert ? 8 : byPlayer && version >= 9 ? version : 9)) broken("wrong Version", mode);
  if (revert) {
    // Two walks of the whole movie, the streamed one and the listing's.
    const Result<Listing> listed = listMovie(workspace->input, workspace->input);
    if (!listed || !listed->abc) broken("a reverted movie could not be listed whole", mode);
    if (*listed->abc != pass.holdsAbc) broken("the AS3 warning disagrees with the listing", mode);
  } else if (pass.holdsAbc) {
    broken("a conversion warned of AS3 code", mode);
  }

  // /A sets the bit of the tag it puts first, and of no other.
  Bytes expected = first && !revert ? withFileAttributesFirst(body) : body;
  const size_t flags = first && !revert ? SIZE_MAX : flagsOffset(body);
  if (flags != SIZE_MAX) {
    if (revert) {
      expected[flags] &= static_cast<unsigned char>(~0x08);
    } else {
      expected[flags] |= 0x08;
    }
  }
  if (pass.warned != (!revert && !first && mustWarn(body))) {
    broken(pass.warned ? "a warning where the first tag is FileAttributes" : "no warning for a first tag that is not FileAttributes", mode);
  }

  if (littleEndian32(&written[4]) != static_cast<uint32_t>(expected.size() + 8)) broken("wrong FileLength", mode);

  Bytes writtenBody;
  if (compressed) {
    size_t trailing = 0;
    if (!inflateAll(written.data() + 8, written.size() - 8, writtenBody, trailing)) {
      broken("the output's zlib stream does not decode whole", mode);
    }
    if (trailing != 0) broken("bytes after the output's zlib stream", mode);
  } else {
    writtenBody.assign(written.begin() + 8, written.end());
  }
  if (writtenBody.size() != expected.size()) broken("the body has the wrong length", mode);
  if (writtenBody != expected) {
    if (first && !revert) broken("FileAttributes was not put first as it must be", mode);
    size_t differing = 0;
    for (size_t i = 0; i < body.size(); ++i) differing += writtenBody[i] != body[i];
    broken(differing > 1 ? "more than one body byte changed" : "the wrong body byte changed", mode);
  }
  checkFullDisk(data, size, revert, first, written);
}

// The names in the workspace directory, "." and ".." left out.
std::vector<std::string> workspaceNames() {
  std::vector<std::string> names;
  DIR* dir = opendir(workspace->dir.c_str());
  if (dir == nullptr) broken("cannot read the workspace", "listing");
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void checkListing(const uint8_t* data, size_t size, bool revert) {
  const char* mode = revert ? "listing /R" : "listing";
  unlink(workspace->output.c_str());
  const Result<Listing> result = listMovie(workspace->input, workspace->input);
  if (!result) broken("a readable file was not listed", mode);
  const Listing& listing = *result;
  Bytes after;
  if (workspaceNames() != std::vector<std::string>{"in.swf"}) broken("the listing made a file", mode);
  if (!readWholeFile(workspace->input, after) || after != Bytes(data, data + size)) {
    broken("the listing changed its input", mode);
  }

  // What the bytes say.
  const bool signature = size >= 8 && (std::memcmp(data, "FWS", 3) == 0 || std::memcmp(data, "CWS", 3) == 0 ||
                                       std::memcmp(data, "ZWS", 3) == 0);
  const Verdict verdict = verdictOf(listing, revert);
  if (!signature) {
    if (listing.state != ListedState::NotSwf || verdict != Verdict::Refuse) broken("no movie, not refused", mode);
    return;
  }
  const unsigned version = data[3];
  const bool suits = revert ? version >= 9 : version < 9;
  if (listing.version != version || listing.fileLength != littleEndian32(data + 4)) {
    broken("the header's fields are wrong", mode);
  }
  // FileLength 0 is what a cut copy into an input, or a cut output, leaves:
  // refused, whatever the rest holds.
  if (littleEndian32(data + 4) == 0) {
    if (listing.state != ListedState::Unfinished || verdict != Verdict::Refuse) {
      broken("an unfinished movie listed wrong", mode);
    }
    return;
  }
  if (std::memcmp(data, "ZWS", 3) == 0) {
    // This model decodes no LZMA: the kind, and the verdicts that the
    // Version and the damage decide.
    if ((listing.state != ListedState::Movie && listing.state != ListedState::Damaged) ||
        listing.compression != Compression::Lzma || (revert && !suits && verdict != Verdict::Skip) ||
        (revert && suits && listing.state == ListedState::Damaged && verdict != Verdict::Refuse)) {
      broken("ZWS listed wrong", mode);
    }
    return;
  }
  Bytes body;
  const bool compressed = std::memcmp(data, "CWS", 3) == 0;
  size_t trailing = 0;
  // Of Version 9 or more, a conversion judges as /A does, by the first tag.
  const bool byPlayer = !revert && !suits;
  if (compressed && !inflateAll(data + 8, size - 8, body, trailing)) {
    // `body` holds what decodes before the damage: a first window that the
    // listing read is its first bytes.
    const bool window = listing.firstWindow.has_value();
    if (window && (body.size() < kEditWindow || listing.firstWindow->playsAsAvm2 != playsAsAvm2(body))) {
      broken("a damaged stream's first window is wrong", mode);
    }
    const Verdict wanted = !byPlayer ? (suits ? Verdict::Refuse : Verdict::Skip)
                           : window && listing.firstWindow->playsAsAvm2 ? Verdict::Skip
                                                                        : Verdict::Refuse;
    if (listing.state != ListedState::Damaged || listing.bodyLength || verdict != wanted) {
      broken("a damaged stream listed wrong", mode);
    }
    return;
  }
  if (!compressed) body.assign(data + 8, data + size);
  if (listing.state != ListedState::Movie || listing.compression != (compressed ? Compression::Zlib : Compression::None)) broken("the wrong kind", mode);
  if (listing.bodyLength != body.size() + 8) broken("the wrong body length", mode);
  if (!listing.firstWindow || !listing.avm1Code || !listing.abc) broken("a whole movie with fields unknown", mode);
  const std::vector<Tag> tags = tagsOfFirstChunk(body);
  const size_t window = std::min<size_t>(body.size(), kEditWindow);
  const bool first = !tags.empty() && isFileAttributesWithFlags(tags[0], window);
  if ((listing.firstWindow->place == FileAttributesPlace::First) != first) broken("first_tag is wrong", mode);
  Tag moved{};
  const bool later = !first && firstFrameAttributes(body, moved);
  if ((listing.firstWindow->place == FileAttributesPlace::Later) != later) broken("first_tag later is wrong", mode);
  const Verdict wanted = byPlayer ? (playsAsAvm2(body) ? Verdict::Skip : Verdict::ConvertWithA)
                         : !suits ? Verdict::Skip
                         : revert ? Verdict::Revert
                         : mustWarn(body) ? Verdict::ConvertWithA
                                          : Verdict::Convert;
  if (verdict != wanted) broken("the wrong verdict", mode);
}

// One inflater's results on the input: each mode's pass and output, and
// each listing.
struct InflaterRun {
  std::vector<FuzzPass> passes;
  std::vector<Bytes> outputs;
  std::vector<Result<Listing>> listings;
};

InflaterRun runWithInflater(const char* inflater) {
  if (inflater != nullptr) {
    setenv("QUILLORN_INFLATER", inflater, 1);
  } else {
    unsetenv("QUILLORN_INFLATER");
  }
  InflaterRun run;
  for (int mode = 0; mode < 4; ++mode) {
    run.passes.push_back(runPass(mode >= 2, (mode & 1) != 0, RLIM_INFINITY));
    Bytes output;
    if (run.passes.back().hadOutput && !readWholeFile(workspace->output, output)) {
      broken("the output cannot be read back", "inflaters");
    }
    run.outputs.push_back(output);
  }
  run.listings.push_back(listMovie(workspace->input, workspace->input));
  unsetenv("QUILLORN_INFLATER");
  return run;
}

bool sameListing(const Result<Listing>& a, const Result<Listing>& b) {
  if (a.ok() != b.ok()) return false;
  if (!a) return a.report().message == b.report().message && a.report().detail == b.report().detail;
  const Listing& x = *a;
  const Listing& y = *b;
  if (x.firstWindow.has_value() != y.firstWindow.has_value()) return false;
  if (x.firstWindow && (x.firstWindow->place != y.firstWindow->place || x.firstWindow->as3 != y.firstWindow->as3 ||
                        x.firstWindow->playsAsAvm2 != y.firstWindow->playsAsAvm2)) {
    return false;
  }
  return x.state == y.state && x.compression == y.compression && x.version == y.version &&
         x.fileLength == y.fileLength && x.bodyLength == y.bodyLength && x.avm1Code == y.avm1Code && x.abc == y.abc;
}

// Whether an output's FileLength still reads 0: no finished movie.
bool unfinished(const Bytes& output) {
  return output.size() >= 8 && output[4] == 0 && output[5] == 0 && output[6] == 0 && output[7] == 0;
}

void checkInflatersAgree(const uint8_t* data, size_t size) {
  if (size < 8 || std::memcmp(data, "CWS", 3) != 0) return;
  const InflaterRun second = runWithInflater(nullptr);
  const InflaterRun alone = runWithInflater("zlib");
  for (size_t i = 0; i < second.passes.size(); ++i) {
    const FuzzPass& a = second.passes[i];
    const FuzzPass& b = alone.passes[i];
    if (a.outcome != b.outcome || a.hadOutput != b.hadOutput || a.warned != b.warned || a.holdsAbc != b.holdsAbc ||
        a.printedOut != b.printedOut || a.printedErr != b.printedErr) {
      broken("the second inflater's pass differs from zlib's", "inflaters");
    }
    // A finished output is the same byte for byte. A failed one is marked
    // unfinished by both, and both wrote the same stream as far as each got:
    // the second inflater hands the original's rest on a whole block at a
    // time, zlib a read at a time, so one may have copied more of the rest
    // before the damage was found.
    const Bytes& x = second.outputs[i];
    const Bytes& y = alone.outputs[i];
    if (a.outcome == PassOutcome::Finished) {
      if (x != y) broken("the second inflater's output differs from zlib's", "inflaters");
    } else {
      const size_t common = std::min(x.size(), y.size());
      if (!std::equal(x.begin(), x.begin() + common, y.begin()) || (common >= 8 && (!unfinished(x) || !unfinished(y)))) {
        broken("the second inflater's unfinished output differs from zlib's", "inflaters");
      }
    }
  }
  if (!sameListing(second.listings[0], alone.listings[0])) {
    broken("the second inflater's listing differs from zlib's", "inflaters");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/quillorn-fuzz-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) broken("cannot make a private directory", "setup");
  workspace = new Workspace();
  workspace->dir = buffer.data();
  workspace->input = workspace->dir + "/in.swf";
  workspace->output = workspace->dir + "/out.swf";
  atexit(removeWorkspace);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeWholeFile(workspace->input, data, size)) broken("cannot write the input file", "setup");
  checkOneMode(data, size, false, false);
  checkOneMode(data, size, false, true);
  checkOneMode(data, size, true, false);
  checkOneMode(data, size, true, true);
  checkListing(data, size, false);
  checkListing(data, size, true);
  checkInflatersAgree(data, size);
  return 0;
}
