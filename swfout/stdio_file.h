#ifndef QUILLORN_SWFOUT_STDIO_FILE_H
#define QUILLORN_SWFOUT_STDIO_FILE_H

#include <cstdio>
#include <memory>

/// Closes a C runtime stream at the end of its owner's scope; for a file
/// whose close has nothing left to report (a reader, or an output already
/// given up).
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;

#endif  // QUILLORN_SWFOUT_STDIO_FILE_H
