#include "driver/options.h"

#include <getopt.h>

#include <cstring>

#include "platform/console.h"

namespace {

// Sets the flag of a slash option's letter. @returns false for a letter no
// option has.
bool takeSlashOption(char letter, CommandLine& line) {
  switch (letter) {
    case 'o':
    case 'O':
      line.overwrite = true;
      return true;
    case 'r':
    case 'R':
      line.revert = true;
      return true;
    case 'a':
    case 'A':
      line.fileAttributesFirst = true;
      return true;
    case 'l':
    case 'L':
      line.list = true;
      return true;
    case 's':
    case 'S':
      line.recursive = true;
      return true;
    case 'b':
    case 'B':
      line.backup = true;
      return true;
    case 'u':
    case 'U':
      line.undo = true;
      return true;
    case 'c':
    case 'C':
      return true;  // shown by the old usage text; it never did anything
    default:
      return false;
  }
}

void takePath(const char* argument, CommandLine& line) {
  if (line.inputPath == nullptr) {
    line.inputPath = argument;
  } else if (line.outputPath == nullptr) {
    line.outputPath = argument;
  }
  line.paths.push_back(argument);
}

// A mistyped option must never be taken for a path ("/0" for "/O" would
// make an in-place run a conversion over the second file), so a slash and
// one character is an option; "/home/me/a.swf" stays a path.
bool isSlashOption(const char* argument) {
  return argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0';
}

// The long options; getopt_long takes any unique prefix of their names.
// Every option has a short form: -i as sed's in-place, -R for revert as -r
// is taken by folders, as in cp and grep.
enum LongOption { kHelp = 'h', kVerbose = 'v', kRecursive = 'r', kInPlace = 'i', kRevert = 'R',
                  kAttributesFirst = 'a', kList = 'l', kDryRun = 'n', kBackup = 'b', kUndo = 'u',
                  kQuiet = 'q', kJobs = 'j', kVersion = 256 };
const char kShortOptions[] = "-hvriRalnbuqj:";
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"verbose", no_argument, nullptr, kVerbose},
    {"quiet", no_argument, nullptr, kQuiet},
    {"in-place", no_argument, nullptr, kInPlace},
    {"revert", no_argument, nullptr, kRevert},
    {"attributes-first", no_argument, nullptr, kAttributesFirst},
    {"list", no_argument, nullptr, kList},
    {"dry-run", no_argument, nullptr, kDryRun},
    {"backup", no_argument, nullptr, kBackup},
    {"undo", no_argument, nullptr, kUndo},
    {"recursive", no_argument, nullptr, kRecursive},
    {"jobs", required_argument, nullptr, kJobs},
    {nullptr, 0, nullptr, 0},
};

// The value of -j: a whole number from 1 up, in decimal digits alone (no
// sign, no space). @returns 0 for anything else.
unsigned jobsOf(const char* value) {
  const unsigned long most = 1u << 16;  // far more than any group's inputs
  unsigned long jobs = 0;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return 0;
    jobs = jobs * 10 + static_cast<unsigned long>(*c - '0');
    if (jobs > most) jobs = most;
  }
  return static_cast<unsigned>(jobs);
}

// The name getopt_long puts in front of its own messages.
char kProgramName[] = "quillorn";

// A positional argument (before "--"): a slash option or a path.
void takePositional(const char* argument, CommandLine& line) {
  if (!isSlashOption(argument)) {
    takePath(argument, line);
  } else if (!takeSlashOption(argument[1], line) && line.unknownOption == nullptr) {
    line.unknownOption = argument;
  }
}

CommandLine parseStrictly(int argc, char** argv) {
  CommandLine line;
  // The shell expands "*.swf" into many paths.
  line.takesManyInputs = true;
  // getopt_long's conventions: "-" first returns every other argument in
  // order (so that "--" ends the options and "/O" after it is a path), and
  // optind 0 starts a new scan. It says itself, in its own words and the
  // locale's language, what is wrong with an option (unknown, ambiguous,
  // given a value it does not take), under the program's name as typed
  // by users rather than the path it was started by.
  opterr = 1;
  optind = 0;
  char* const startedAs = argc > 0 ? argv[0] : nullptr;
  if (argc > 0) argv[0] = kProgramName;
  for (;;) {
    const int got = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (got == -1) break;
    switch (got) {
      case 1:
        // A lone "-" (standard input to many commands) is no path here.
        if (std::strcmp(optarg, "-") == 0) {
          if (line.unknownOption == nullptr) line.unknownOption = optarg;
        } else {
          takePositional(optarg, line);
        }
        break;
      case kHelp: line.help = true; break;
      case kVersion: line.version = true; break;
      case kVerbose: line.verbose = true; break;
      case kQuiet: line.quiet = true; break;
      case kInPlace: line.overwrite = true; break;
      case kRevert: line.revert = true; break;
      case kAttributesFirst: line.fileAttributesFirst = true; break;
      case kList:
      case kDryRun: line.list = true; break;
      case kBackup: line.backup = true; break;
      case kUndo: line.undo = true; break;
      case kRecursive: line.recursive = true; break;
      case kJobs:
        line.jobs = jobsOf(optarg);
        if (line.jobs == 0 && line.refusedJobs == nullptr) line.refusedJobs = optarg;
        break;
      default:
        // Said by getopt_long already.
        line.optionRefused = true;
        break;
    }
  }
  if (argc > 0) argv[0] = startedAs;
  for (int i = optind; i < argc; ++i) takePath(argv[i], line);
  return line;
}

// The console program's rule: every argument that begins with a slash is an
// option; only its second character is looked at, so "/Overwrite" is /O and
// a bare "/" is an option that does nothing.
bool isOptionArgument(const char* argument) { return argument[0] == '/'; }

CommandLine parseLeniently(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (isOptionArgument(argument)) {
      takeSlashOption(argument[1], line);  // an unknown letter is ignored
    } else {
      takePath(argument, line);
    }
  }
  return line;
}

}  // namespace

CommandLine parseArguments(int argc, char** argv) {
  return platform::posixConventions() ? parseStrictly(argc, argv) : parseLeniently(argc, argv);
}
