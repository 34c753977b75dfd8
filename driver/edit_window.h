#ifndef QUILLORN_DRIVER_EDIT_WINDOW_H
#define QUILLORN_DRIVER_EDIT_WINDOW_H

#include <cstdint>

/// The first bytes of the body, the only ones the conversion looks at: the
/// FileAttributes tag is edited, the first tag inspected and, with /A, the
/// tag moved or inserted within them alone. A tag that begins later is no
/// tag of the movie for these purposes, whatever the size of the reads.
const uint32_t kEditWindow = 1024;

#endif  // QUILLORN_DRIVER_EDIT_WINDOW_H
