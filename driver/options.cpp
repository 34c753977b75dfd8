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
enum LongOption { kHelp = 'h', kVerbose = 'v', kRecursive = 'r', kVersion = 256, kInPlace, kRevert,
                  kAttributesFirst, kList, kBackup };
const option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"verbose", no_argument, nullptr, kVerbose},
    {"in-place", no_argument, nullptr, kInPlace},
    {"revert", no_argument, nullptr, kRevert},
    {"attributes-first", no_argument, nullptr, kAttributesFirst},
    {"list", no_argument, nullptr, kList},
    {"backup", no_argument, nullptr, kBackup},
    {"recursive", no_argument, nullptr, kRecursive},
    {nullptr, 0, nullptr, 0},
};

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
  // order (so that "--" ends the options and "/O" after it is a path),
  // errors are ours to report, and optind 0 starts a new scan.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;  // the argument being read
    const int got = getopt_long(argc, argv, "-hvr", kLongOptions, nullptr);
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
      case kInPlace: line.overwrite = true; break;
      case kRevert: line.revert = true; break;
      case kAttributesFirst: line.fileAttributesFirst = true; break;
      case kList: line.list = true; break;
      case kBackup: line.backup = true; break;
      case kRecursive: line.recursive = true; break;
      default:
        // Unknown, ambiguous, or given a value it does not take: named as typed.
        if (line.unknownOption == nullptr) line.unknownOption = argv[at];
        break;
    }
  }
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
