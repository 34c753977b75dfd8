#ifndef QUILLORN_DRIVER_CWS_SPLICE_H
#define QUILLORN_DRIVER_CWS_SPLICE_H

#include "driver/inflate_decoder.h"
#include "driver/report.h"
#include "swfout/swf_out_stream.h"

/// The rest of a compressed body once `decoder` stands at its splice point
/// and everything before it has gone to `stream`: the original stream is
/// joined on and copied unchanged while the decoder checks it to its end,
/// and the stream is given the new trailer. @returns false on failure, with
/// `failure` set as the pass reports it; the output is then unfinished.
bool spliceRest(CInflateDecoder& decoder, CSwfOutStream& stream, Report& failure);

#endif  // QUILLORN_DRIVER_CWS_SPLICE_H
