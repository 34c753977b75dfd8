#include "driver/listing.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/body_reader.h"
#include "driver/chunk_source.h"
#include "driver/file_attributes.h"
#include "driver/inflate_decoder.h"
#include "driver/input_header.h"
#include "driver/tag_scan.h"
#include "platform/platform.h"
#include "swfout/chunk_size.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

const uint32_t kEndTagCode = 0;

bool fail(Report& failure, MessageId message, const std::string& detail) {
  failure = Report{message, detail};
  return false;
}

// A source reads a FILE it knows no name for: the input's path is added here.
bool failWith(Report& failure, const Report& source, const std::string& name) {
  failure = source;
  if (failure.message == MessageId::InputReadFailed) failure.detail = name;
  return false;
}

// What the conversion would find: zlib cannot decode the stream to its end.
bool damages(const Report& failure) { return failure.message == MessageId::InflateFailed; }

// One header of the first window at `position`; false when it does not lie
// within the `count` bytes.
bool windowTag(const unsigned char* body, uint32_t count, uint64_t position, uint32_t& code,
               uint64_t& headerSize, uint64_t& length) {
  if (position + 2 > count) return false;
  const uint32_t codeAndLength = body[position] | body[position + 1] << 8;
  code = codeAndLength >> 6;
  length = codeAndLength & 0x3F;
  headerSize = 2;
  if (length == 0x3F) {
    if (position + 6 > count) return false;
    length = static_cast<uint64_t>(body[position + 2]) | static_cast<uint64_t>(body[position + 3]) << 8 |
             static_cast<uint64_t>(body[position + 4]) << 16 | static_cast<uint64_t>(body[position + 5]) << 24;
    headerSize = 6;
  }
  return true;
}

bool suitsMode(unsigned version, bool revert) { return revert ? version >= 9 : version < 9; }

const char* kindText(ListedKind kind) {
  switch (kind) {
    case ListedKind::Unread: return "-";
    case ListedKind::Fws: return "FWS";
    case ListedKind::Cws: return "CWS";
    case ListedKind::Zws: return "ZWS";
    case ListedKind::NotSwf: return "not-swf";
    case ListedKind::Damaged: return "damaged";
  }
  return "-";
}

const char* verdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::Refuse: return "refuse";
    case Verdict::Skip: return "skip";
    case Verdict::Convert: return "convert";
    case Verdict::ConvertWithA: return "convert-with-A";
    case Verdict::Revert: return "revert";
  }
  return "refuse";
}

template <typename T>
std::string number(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string yesNo(const std::optional<bool>& value) { return value ? (*value ? "yes" : "no") : "-"; }

}  // namespace

FirstWindow judgeFirstWindow(const unsigned char* body, uint32_t count) {
  // The window is what the conversion edits: its first chunk.
  count = std::min(count, kChunkSize);
  FirstWindow window;
  const uint32_t rectLength = frameRectLength(body, count);
  // The warning of a conversion without /A, decided as the conversion does.
  window.plainConversionWarns = inspectFirstTag(body, count, rectLength) == FirstTag::Other;
  const uint64_t first = uint64_t{rectLength} + 4;
  uint64_t position = first;
  uint32_t code = 0;
  uint64_t headerSize = 0;
  uint64_t length = 0;
  while (count != 0 && windowTag(body, count, position, code, headerSize, length) && code != kEndTagCode) {
    // A FileAttributes tag of length 0 has no flags byte.
    if (code == kFileAttributesTagCode && length != 0 && position + headerSize < count) {
      window.place = position == first ? FileAttributesPlace::First : FileAttributesPlace::Later;
      window.as3 = (body[position + headerSize] & kActionScript3Flag) != 0;
      break;
    }
    position += headerSize + length;
  }
  return window;
}

bool listMovie(const std::string& path, const std::string& name, Listing& listing, Report& failure) {
  listing = Listing();
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  std::FILE* const input = file.get();
  if (input == nullptr) return fail(failure, MessageId::InputNotOpened, name);

  // The header, as the conversion reads it.
  InputHeader header;
  if (!readInputHeader(input, header)) return fail(failure, MessageId::InputNotOpened, name);
  if (std::ferror(input)) return fail(failure, MessageId::InputReadFailed, name);
  if (header.kind == InputKind::NotMovie || !header.whole) {
    listing.kind = ListedKind::NotSwf;
    return true;
  }
  listing.version = header.version;
  listing.fileLength = header.fileLength;
  if (header.kind == InputKind::Lzma) {
    listing.kind = ListedKind::Zws;
    return true;
  }
  const bool compressed = header.kind == InputKind::Zlib;
  listing.kind = compressed ? ListedKind::Cws : ListedKind::Fws;

  // The source the conversion would choose, and its first chunk.
  unsigned char chunk[kChunkSize];
  CPlainSource plain(input, chunk);
  CInflateDecoder inflater(input, chunk);
  CChunkSource& source = compressed ? static_cast<CChunkSource&>(inflater) : plain;
  if (!source.setup()) return failWith(failure, source.failure(), name);
  uint32_t count = 0;
  bool finished = false;
  if (!source.next(count, finished)) {
    if (!damages(source.failure())) return failWith(failure, source.failure(), name);
    listing.kind = ListedKind::Damaged;
    return true;
  }
  listing.firstWindow = judgeFirstWindow(chunk, count);

  // The whole movie, then the rest of the body: a compressed stream is
  // inflated to its end, so that damage anywhere is found.
  uint64_t fileSize = 0;
  const bool sized = platform::regularFileSize(input, fileSize) && fileSize >= 8;
  CPlainBody plainBody(input, chunk, count, finished, sized, sized ? fileSize - 8 : 0);
  CInflatedBody inflatedBody(source, chunk, count, finished);
  CBodyReader& body = compressed ? static_cast<CBodyReader&>(inflatedBody) : plainBody;
  const TagScan scan = scanTags(body);
  body.skip(UINT64_MAX);
  if (scan.avm1Code || scan.complete) listing.avm1Code = scan.avm1Code;
  if (scan.abc || scan.complete) listing.abc = scan.abc;
  if (body.failed()) {
    if (!damages(body.failure())) return failWith(failure, body.failure(), name);
    listing.kind = ListedKind::Damaged;
    return true;
  }
  if (!source.shutdown()) return failWith(failure, source.failure(), name);
  listing.bodyLength = 8 + body.position();
  return true;
}

Verdict verdictOf(const Listing& listing, bool revert) {
  if (listing.kind == ListedKind::Unread || listing.kind == ListedKind::NotSwf || !listing.version) {
    return Verdict::Refuse;
  }
  if (!suitsMode(*listing.version, revert)) return Verdict::Skip;
  if (listing.kind == ListedKind::Zws || listing.kind == ListedKind::Damaged) return Verdict::Refuse;
  // No FileLength holds the result: the run would fail while writing it.
  if (listing.bodyLength && *listing.bodyLength > UINT32_MAX) return Verdict::Refuse;
  if (revert) return Verdict::Revert;
  return listing.firstWindow && listing.firstWindow->plainConversionWarns ? Verdict::ConvertWithA
                                                                          : Verdict::Convert;
}

const char kListingHeader[] =
    "path\tkind\tversion\tfile_length\tbody_length\tfirst_tag\tas3\tavm1_code\tabc\tverdict\n";

std::string listingLine(const std::string& shownPath, const Listing& listing, bool revert) {
  std::string line;
  for (const char c : shownPath) {
    const unsigned char byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7F ? '?' : c;
  }
  std::string firstTag = "-";
  std::string as3 = "-";
  if (listing.firstWindow) {
    const FirstWindow& window = *listing.firstWindow;
    firstTag = window.place == FileAttributesPlace::First   ? "FileAttributes"
               : window.place == FileAttributesPlace::Later ? "later"
                                                            : "none";
    if (window.as3) as3 = *window.as3 ? "1" : "0";
  }
  const std::string fields[] = {kindText(listing.kind), number(listing.version), number(listing.fileLength),
                                number(listing.bodyLength), firstTag, as3, yesNo(listing.avm1Code),
                                yesNo(listing.abc), verdictText(verdictOf(listing, revert))};
  for (const std::string& field : fields) line += "\t" + field;
  return line + "\n";
}
