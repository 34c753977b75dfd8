#ifndef QUILLORN_DRIVER_OPTIONS_H
#define QUILLORN_DRIVER_OPTIONS_H

#include <vector>

/// What the command line asks for. The paths point into the argument vector.
struct CommandLine {
  const char* inputPath = nullptr;   // first positional argument
  const char* outputPath = nullptr;  // second positional argument
  std::vector<const char*> paths;    // every positional argument, in order
  bool overwrite = false;            // /O
  bool revert = false;               // /R
  bool fileAttributesFirst = false;  // /A
  bool list = false;                 // /L: every path a file to list
};

/// Reads the arguments after the program's name, left to right. Of an
/// option only the letter after the slash counts; unknown options ("/C")
/// are ignored; positional arguments past the second are kept in `paths`
/// alone.
CommandLine parseArguments(int argc, char** argv);

#endif  // QUILLORN_DRIVER_OPTIONS_H
