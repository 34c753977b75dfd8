#ifndef QUILLORN_SWFOUT_COMPRESSION_H
#define QUILLORN_SWFOUT_COMPRESSION_H

/// How the body of an output file is stored: "FWS" as it is, "CWS" as one
/// zlib stream.
enum class Compression { None, Zlib };

#endif  // QUILLORN_SWFOUT_COMPRESSION_H
