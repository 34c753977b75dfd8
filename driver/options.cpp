#include "driver/options.h"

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
// make an in-place run a conversion over the second file), so everything
// that looks like one is an option; "/home/me/a.swf" stays a path.
bool looksLikeOption(const char* argument) {
  return argument[0] == '-' || (argument[0] == '/' && argument[1] != '\0' && argument[2] == '\0');
}

CommandLine parseStrictly(int argc, char** argv) {
  CommandLine line;
  // The shell expands "*.swf" into many paths.
  line.takesManyInputs = true;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (optionsEnded || !looksLikeOption(argument)) {
      takePath(argument, line);
    } else if (std::strcmp(argument, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
      line.help = true;
    } else if (std::strcmp(argument, "--backup") == 0) {
      line.backup = true;
    } else if (std::strcmp(argument, "--version") == 0) {
      line.version = true;
    } else if (argument[0] == '-' || !takeSlashOption(argument[1], line)) {
      if (line.unknownOption == nullptr) line.unknownOption = argument;
    }
  }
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
