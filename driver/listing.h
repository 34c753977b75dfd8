#ifndef QUILLORN_DRIVER_LISTING_H
#define QUILLORN_DRIVER_LISTING_H

#include <cstdint>
#include <optional>
#include <string>

#include "driver/report.h"
#include "platform/files.h"
#include "swf/file_attributes.h"
#include "swf/header.h"

/// /L: what a file is, and what a run in the chosen mode would do to it.

/// What the file turned out to be; a Movie's body is stored as its
/// `compression` says.
enum class ListedState {
  Unread,   // the file could not be opened or read
  Movie,
  NotSwf,   // no movie's signature, or shorter than the header
  Damaged,  // a compressed body that does not decode to its end
  Unfinished,  // a movie's header with FileLength 0: a cut copy or output
};

/// The fields of one line; an empty field is not known.
struct Listing {
  ListedState state = ListedState::Unread;
  Compression compression = Compression::None;  // once the header is read
  std::optional<unsigned> version;
  std::optional<uint32_t> fileLength;   // as the header says
  std::optional<uint64_t> bodyLength;   // the header and the decoded body: what a conversion writes
  std::optional<FirstWindow> firstWindow;
  std::optional<bool> avm1Code;
  std::optional<bool> abc;
};

/// Reads the file at `path` to its end, writing nothing: opened and its
/// header read as the conversion does, the body through the source the
/// conversion would choose (a compressed stream inflated whole), the tags
/// walked by their headers. Failures name the file `name`; a name in a
/// folder that became a link is not opened (ReplacedByLink). A failure
/// where the file could not be opened or read: nothing is known of it then.
Result<Listing> listMovie(const platform::FileInFolder& file, const std::string& name);
/// The same for the file at `path`, opened as given.
Result<Listing> listMovie(const std::string& path, const std::string& name);

/// Whether the file listed is a finished FWS or CWS movie: read to its end,
/// and as long as its FileLength says. The kept result of /O must be, to be
/// named.
bool isWholeMovie(const Result<Listing>& listed);

enum class Verdict { Refuse, Skip, Convert, ConvertWithA, Revert };

/// What a run in this mode does with the file, in the run's own order: a
/// file that is no movie (or could not be read) or is unfinished is refused, a Version that
/// does not suit the mode skipped, a damaged body and one that no
/// FileLength can hold refused. In conversion mode a movie of
/// Version 9 or more is judged as /A judges it: skipped where its first
/// window shows that a player runs it as AVM2; else what /A alone converts,
/// ConvertWithA, or refused as the /A run would refuse it (damaged, or too
/// long for any FileLength).
Verdict verdictOf(const Listing& listing, bool revert);

/// The first line of a listing, with its line break.
extern const char kListingHeader[];

/// One tab-separated line for the file at `shownPath`, with its line break.
/// The path is printed as reports print it (printedPath), so that a line
/// stays a line.
std::string listingLine(const std::string& shownPath, const Listing& listing, bool revert);

#endif  // QUILLORN_DRIVER_LISTING_H
