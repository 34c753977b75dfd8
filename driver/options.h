#ifndef QUILLORN_DRIVER_OPTIONS_H
#define QUILLORN_DRIVER_OPTIONS_H

#include <vector>

/// What the command line asks for. The paths point into the argument vector.
struct CommandLine {
  const char* inputPath = nullptr;   // first positional argument
  const char* outputPath = nullptr;  // second positional argument
  std::vector<const char*> paths;    // every positional argument, in order
  // Under /O every path is an input, and without /O more than two paths are
  // refused; otherwise the first two are used and the rest ignored.
  bool takesManyInputs = false;
  bool overwrite = false;            // /O
  bool revert = false;               // /R
  bool fileAttributesFirst = false;  // /A
  bool list = false;                 // /L: every path a file to list
  bool backup = false;               // /B, --backup
  bool recursive = false;            // /S, -r, --recursive
  bool verbose = false;              // -v, --verbose: a line for each file
  bool undo = false;                 // /U, -u, --undo: backups put back
  // The POSIX command line alone:
  bool help = false;                     // -h, --help
  bool version = false;                  // --version
  bool quiet = false;                    // -q, --quiet: no warnings
  unsigned jobs = 0;                     // -j, --jobs: inputs at once; 0: not given
  const char* refusedJobs = nullptr;     // a value of -j that is no whole number from 1 up
  const char* unknownOption = nullptr;   // the first slash option (or lone "-") it does not know
  bool optionRefused = false;            // getopt_long refused an option, and said why
};

/// Reads the arguments after the program's name, left to right; positional
/// arguments past the second are kept in `paths` alone.
/// POSIX conventions (platform::posixConventions): getopt_long's, with an
/// argument that is a slash and one character (absolute paths begin with a
/// slash) an option too; "--" ends the options. /O /R /A /L /S /B /U /C
/// (either letter case), -h -v -q -r -i -R -a -l -n -b -u, and --help,
/// --version, --verbose, --quiet, --in-place, --revert, --attributes-first,
/// --list, --dry-run, --backup, --undo, --recursive, and -j N, --jobs=N, or
/// any unique prefix of them are known; a value of -j that is no whole
/// number from 1 up is kept in `refusedJobs`. An unknown slash option or a lone "-" is kept as typed
/// in `unknownOption`; any other option getopt_long refuses (unknown,
/// ambiguous, given a value) it reports on standard error itself, and
/// `optionRefused` is set: the run refuses both. Many paths are taken.
/// Otherwise (the Windows console program): of an argument that begins with
/// a slash only the letter after it counts; unknown options are ignored.
CommandLine parseArguments(int argc, char** argv);

#endif  // QUILLORN_DRIVER_OPTIONS_H
