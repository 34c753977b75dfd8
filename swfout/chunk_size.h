#ifndef QUILLORN_SWFOUT_CHUNK_SIZE_H
#define QUILLORN_SWFOUT_CHUNK_SIZE_H

#include <cstdint>

/// The piece of body that everything moves in: the conversion pass reads,
/// decodes and writes chunks of this size, and the output stream stages and
/// drains its zlib buffers in it.
const uint32_t kChunkSize = 1024;

#endif  // QUILLORN_SWFOUT_CHUNK_SIZE_H
