#ifndef QUILLORN_DRIVER_EDIT_WINDOW_H
#define QUILLORN_DRIVER_EDIT_WINDOW_H

#include <cstdint>

/// The first bytes of the body, the first chunk the conversion reads: the
/// FileAttributes tag is edited and the first tag inspected within them
/// alone; a tag that begins later is no tag of the movie for these
/// purposes, whatever the size of the reads. /A reads on from here through
/// the first frame, as far as it takes to find the movie's FileAttributes
/// tag (file_attributes.h).
const uint32_t kEditWindow = 1024;

#endif  // QUILLORN_DRIVER_EDIT_WINDOW_H
