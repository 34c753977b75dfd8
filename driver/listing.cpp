#include "driver/listing.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "driver/conversion_pass.h"
#include "driver/edit_window.h"
#include "swf/body_reader.h"
#include "swf/file_attributes.h"
#include "swf/header.h"
#include "swf/io_size.h"
#include "swf/tag_scan.h"
#include "swf/version.h"

namespace {

// A failure of the body's source, which knew no name for the file: where
// the message names it, it is `name`.
Report failedInSource(Report failure, const std::string& name) {
  if (failure.detail.empty()) failure.detail = name;
  return failure;
}

// What the conversion would find: zlib or LZMA cannot decode the body to its end.
bool damages(const Report& failure) {
  return failure.message == MessageId::InflateFailed || failure.message == MessageId::LzmaFailed;
}

const char* kindText(const Listing& listing) {
  switch (listing.state) {
    case ListedState::Unread: return "-";
    case ListedState::Movie: return signatureOf(listing.compression);
    case ListedState::NotSwf: return "not-swf";
    case ListedState::Damaged: return "damaged";
    case ListedState::Unfinished: return "unfinished";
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

namespace {

// The fields of the file `file`, read to its end (see listMovie).
Result<Listing> readMovie(const platform::FileInFolder& file, const std::string& name) {
  Listing listing;
  // Opened, and its header read, as the conversion does; the gate and its
  // refusals are the verdict's business.
  CPassInput input;
  const Result<> opened = input.openFileWithoutWaiting(file, name);
  if (!opened) return opened.report();
  const Header& header = input.header();
  if (!header.movie) {
    listing.state = ListedState::NotSwf;
    return listing;
  }
  listing.state = ListedState::Movie;
  listing.compression = header.compression;
  listing.version = header.version;
  listing.fileLength = header.fileLength;

  // The source the conversion would choose, and its first chunk.
  const Result<> sourced = input.chooseSource();
  CBodyReader& source = input.source();
  if (!sourced) {
    // An LZMA header that cannot be right is found this early.
    if (!damages(sourced.report())) return sourced.report();
    listing.state = ListedState::Damaged;
    return listing;
  }
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[kIoSize]);
  const Result<Chunk> first = source.next(chunk.get(), kEditWindow);
  if (!first) {
    if (!damages(first.report())) return failedInSource(first.report(), name);
    listing.state = ListedState::Damaged;
    return listing;
  }
  // The window is what the conversion edits: its first chunk.
  listing.firstWindow = judgeFirstWindow(chunk.get(), std::min(first->count, kEditWindow));

  // The whole movie, then the rest of the body: a compressed stream is
  // inflated to its end, so that damage anywhere is found.
  CBodyCursor body(source, chunk.get(), first->count, first->finished);
  const TagScan scan = scanTags(body);
  body.skip(UINT64_MAX);
  // Past the window, the first frame's FileAttributes tag is where /A
  // finds it, however far that is.
  FirstWindow& window = *listing.firstWindow;
  if (window.place != FileAttributesPlace::First && (scan.firstFrameAttributes || body.status())) {
    window.place = scan.firstFrameAttributes ? FileAttributesPlace::Later : FileAttributesPlace::None;
    window.as3.reset();
    if (scan.firstFrameAttributes) window.as3 = scan.attributesAs3;
  }
  if (scan.avm1Code || scan.complete) listing.avm1Code = scan.avm1Code;
  if (scan.abc || scan.complete) listing.abc = scan.abc;
  if (const Result<> read = body.status(); !read) {
    if (!damages(read.report())) return failedInSource(read.report(), name);
    listing.state = ListedState::Damaged;
    return listing;
  }
  const Result<> ended = source.shutdown();
  if (!ended) return failedInSource(ended.report(), name);
  listing.bodyLength = kHeaderSize + body.position();
  return listing;
}

}  // namespace

Result<Listing> listMovie(const std::string& path, const std::string& name) {
  platform::FileInFolder file;
  file.name = path;
  return listMovie(file, name);
}

Result<Listing> listMovie(const platform::FileInFolder& file, const std::string& name) {
  Result<Listing> result = readMovie(file, name);
  if (!result) return result;
  Listing& listing = *result;
  // FileLength 0 is what a cut copy into the input, or a cut output,
  // leaves: part of one movie and part of another, which /O refuses. The
  // fields still say what was read.
  const bool read = listing.state == ListedState::Movie || listing.state == ListedState::Damaged;
  if (read && listing.fileLength == 0u) {
    listing.state = ListedState::Unfinished;
  }
  return result;
}

bool isWholeMovie(const Result<Listing>& listed) {
  if (!listed) return false;
  const Listing& listing = *listed;
  return listing.state == ListedState::Movie && listing.fileLength && listing.bodyLength &&
         *listing.fileLength == *listing.bodyLength;
}

Verdict verdictOf(const Listing& listing, bool revert) {
  if (listing.state == ListedState::Unread || listing.state == ListedState::NotSwf ||
      listing.state == ListedState::Unfinished || !listing.version) {
    return Verdict::Refuse;
  }
  // Version 9 or more in conversion mode: the player's rule decides, as
  // for /A, which alone converts it. A damaged movie is refused unless its
  // first window shows that it plays as AVM2, which /A skips.
  const bool onlyWithA = !revert && !versionSuits(*listing.version, revert) &&
                         !(listing.firstWindow && listing.firstWindow->playsAsAvm2);
  if (!onlyWithA && !versionSuits(*listing.version, revert)) return Verdict::Skip;
  if (listing.state == ListedState::Damaged) return Verdict::Refuse;
  // No FileLength holds the result: the run would fail while writing it.
  if (listing.bodyLength && !fitsFileLength(*listing.bodyLength)) return Verdict::Refuse;
  if (revert) return Verdict::Revert;
  if (onlyWithA) return Verdict::ConvertWithA;
  return listing.firstWindow && listing.firstWindow->plainConversionWarns ? Verdict::ConvertWithA
                                                                          : Verdict::Convert;
}

const char kListingHeader[] =
    "path\tkind\tversion\tfile_length\tbody_length\tfirst_tag\tas3\tavm1_code\tabc\tverdict\n";

std::string listingLine(const std::string& shownPath, const Listing& listing, bool revert) {
  std::string line = printedPath(shownPath);
  std::string firstTag = "-";
  std::string as3 = "-";
  if (listing.firstWindow) {
    const FirstWindow& window = *listing.firstWindow;
    firstTag = window.place == FileAttributesPlace::First   ? "FileAttributes"
               : window.place == FileAttributesPlace::Later ? "later"
                                                            : "none";
    if (window.as3) as3 = *window.as3 ? "1" : "0";
  }
  const std::string fields[] = {kindText(listing), number(listing.version), number(listing.fileLength),
                                number(listing.bodyLength), firstTag, as3, yesNo(listing.avm1Code),
                                yesNo(listing.abc), verdictText(verdictOf(listing, revert))};
  for (const std::string& field : fields) line += "\t" + field;
  return line + "\n";
}
