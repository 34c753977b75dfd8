#ifndef QUILLORN_DRIVER_OVERWRITE_H
#define QUILLORN_DRIVER_OVERWRITE_H

#include <functional>
#include <string>
#include <utility>

#include "driver/conversion_pass.h"
#include "driver/group_barrier.h"
#include "driver/report.h"
#include "platform/files.h"

/// A notice for the run to say while a step waits (InputBusyWaiting).
using Notice = std::function<void(const Report& notice)>;

/// /O: converts the file at `input` (the path to open; `inputName` is its
/// qualified form, for messages) in place. An input marked unfinished (an
/// movie header with FileLength 0, as a cut copy into it leaves it) and
/// one that cannot be written back are refused before anything is made; the
/// first names its kept result where that is a whole movie. The result is written once,
/// into a new file beside the input's real file that then takes its place.
/// Where that cannot be (more than one link, a folder that cannot swap it,
/// a mode, attribute or ACL the new file cannot keep), it goes into the
/// kept result ".qui-NAME.tmp" beside it, is copied into the input, and the
/// kept result is removed once the input holds it exactly; where the folder
/// takes neither file, or its file system is full, the same through a
/// temporary file in the temporary directory, used only through the handle
/// that created it. The input is locked from the first read to the end of
/// the write-back (another program's lock is waited for, with a bound), and
/// is replaced only if it is still the same, unchanged file. With `backup`
/// the input's previous bytes stay as FILE.bak beside it; an existing
/// FILE.bak leaves the input unconverted.
/// Where another program's lock is to be waited for, `notice` is told
/// first, for the run to say. @returns what the conversion pass did (the
/// input converted, or `refused` by the gate with nothing made), for exit
/// status 0; the report of what failed otherwise. An unfinished result is
/// removed, and so is a finished one where FILE.bak is taken or cannot be
/// made, or whose file no longer holds it whole; any other finished result
/// that the input does not get stays, and the report names it.
/// With `group`, a finished file beside that can take the input's place
/// waits at the group's barrier (if the barrier admits it) in place of its
/// own flushes: the input stays locked, and the result holds the pass's
/// and the `swap` that, called once the barrier has passed, makes the last
/// check and the swap and gives the result as above (its folder is the
/// group's to flush, see CGroupBarrier::touched). Every other route leaves
/// `swap` empty and ends as alone.
using InPlaceRest = std::function<PassResult()>;
struct InPlaceDone {
  InPlaceDone(PassResult result) : pass(std::move(result)) {}
  InPlaceDone(Report failure) : pass(std::move(failure)) {}
  PassResult pass;
  InPlaceRest swap;  // set where the input waits for its group's barrier
};
InPlaceDone convertInPlace(const std::string& input, const std::string& inputName, const PassMode& mode,
                           bool backup, const Notice& notice, CGroupBarrier* group = nullptr);

/// The same for the input `file`, a name in its open folder (as the walk
/// of /S finds it): the input is opened, checked, and everything made
/// beside it is made, renamed and removed through that folder, never by a
/// path resolved again; a name that became a link meanwhile is left alone
/// (ReplacedByLink). The path form opens the folder of the input's real
/// file once and goes on here.
InPlaceDone convertInPlace(const platform::FileInFolder& file, const std::string& inputName, const PassMode& mode,
                           bool backup, const Notice& notice, CGroupBarrier* group = nullptr);

#endif  // QUILLORN_DRIVER_OVERWRITE_H
