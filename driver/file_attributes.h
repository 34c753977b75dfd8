#ifndef QUILLORN_DRIVER_FILE_ATTRIBUTES_H
#define QUILLORN_DRIVER_FILE_ATTRIBUTES_H

#include <cstdint>

/// The ActionScript3 bit of the FileAttributes flags byte.
const unsigned char kActionScript3Flag = 0x08;
const uint32_t kFileAttributesTagCode = 69;

/// Sets (or, when `revert`, clears) the ActionScript3 bit of the first
/// FileAttributes tag found in the first `count` bytes of the body. The scan
/// starts at the first tag, right after FrameSize, FrameRate and FrameCount,
/// and follows the tag headers. Nothing changes when the tag, its header or
/// its flags byte does not lie within those bytes.
void editFileAttributes(unsigned char* body, uint32_t count, bool revert);

#endif  // QUILLORN_DRIVER_FILE_ATTRIBUTES_H
