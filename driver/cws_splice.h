#ifndef QUILLORN_DRIVER_CWS_SPLICE_H
#define QUILLORN_DRIVER_CWS_SPLICE_H

#include <cstdint>

#include "driver/inflate_decoder.h"
#include "driver/report.h"
#include "driver/tag_scan.h"
#include "swfout/swf_file_out_stream.h"

/// The rest of a compressed body once `decoder` stands at its splice point
/// and everything before it has gone to `stream` (a Compression::Zlib
/// stream): the original stream is joined on and copied unchanged while the
/// decoder checks it to its end, and the zlib stream is ended with the new
/// trailer; commit() then only patches FileLength. `scratch` (`capacity`
/// bytes) takes what the decoder inflates. @returns false on failure, with
/// `failure` set as the pass reports it; the output is then unfinished.
/// A `watch` is handed every decoded byte after the splice point.
bool spliceRest(CInflateDecoder& decoder, CSwfFileOutStream& stream, unsigned char* scratch, uint32_t capacity,
                Report& failure, CAbcWatch* watch = nullptr);

#endif  // QUILLORN_DRIVER_CWS_SPLICE_H
