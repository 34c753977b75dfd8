#include "driver/options.h"

#include "platform/platform.h"

CommandLine parseArguments(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (platform::isOptionArgument(argument)) {
      switch (argument[1]) {
        case 'o':
        case 'O':
          line.overwrite = true;
          break;
        case 'r':
        case 'R':
          line.revert = true;
          break;
        case 'a':
        case 'A':
          line.fileAttributesFirst = true;
          break;
        case 'l':
        case 'L':
          line.list = true;
          break;
        default:
          break;
      }
    } else {
      if (line.inputPath == nullptr) {
        line.inputPath = argument;
      } else if (line.outputPath == nullptr) {
        line.outputPath = argument;
      }
      line.paths.push_back(argument);
    }
  }
  return line;
}
