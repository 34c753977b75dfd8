// The POSIX command line: getopt_long's conventions with the slash options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/options.h"
#include "platform/console.h"

namespace {

// These tests hold the parsing of the command line to getopt_long's conventions and to the slash
// options beside them. Each test hands a list of arguments to one helper, which builds an argv
// from it, runs the parser and copies the paths and the unknown option into strings. The tests
// then compare flags and copies, and are skipped where the platform does not follow POSIX
// conventions. The raw pointers in a result live only until the next parse, since the parses share
// one static buffer.
struct Parsed {
  CommandLine line;
  std::vector<std::string> paths;
  std::string unknown;
};

Parsed parse(std::vector<std::string> arguments) {
  static std::vector<std::vector<char>> storage;  // the pointers stay valid
  storage.clear();
  std::vector<char*> argv;
  // argv[0] is the program's name, which getopt skips; without it the first real argument would be
  // lost.
  arguments.insert(arguments.begin(), "quillorn");
  for (const std::string& argument : arguments) {
    storage.emplace_back(argument.begin(), argument.end());
    storage.back().push_back('\0');
  }
  // The pointers are taken only after each buffer has its terminator, since that push_back may
  // move the characters.
  for (auto& argument : storage) argv.push_back(argument.data());
  // argv ends with a null pointer that argc does not count: for {"-r", "a.swf"} argc is 3 and argv
  // has 4 entries.
  argv.push_back(nullptr);
  Parsed parsed;
  parsed.line = parseArguments(static_cast<int>(arguments.size()), argv.data());
  for (const char* path : parsed.line.paths) parsed.paths.push_back(path);
  // A std::string cannot be built from null, so an empty string here stands for "no unknown
  // option".
  if (parsed.line.unknownOption != nullptr) parsed.unknown = parsed.line.unknownOption;
  return parsed;
}

class PosixOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::posixConventions()) GTEST_SKIP() << "the POSIX command line";
  }
};

TEST_F(PosixOptions, LongOptionsPrefixesAndSlashLettersSetTheSameFields) {
  struct Case {
    std::vector<std::string> arguments;
    bool overwrite, revert, attributesFirst, list, backup, recursive, verbose;
  };
  // A prefix counts once it fits a single long option: "--rev" is enough for --revert, while
  // "--re" would fit --recursive too.
  const Case cases[] = {
      {{"--in-place", "--revert", "--attributes-first"}, true, true, true, false, false, false, false},
      {{"--in", "--rev", "--attr"}, true, true, true, false, false, false, false},
      {{"/o", "/R", "/a"}, true, true, true, false, false, false, false},
      {{"--list", "--backup", "--recursive", "--verbose"}, false, false, false, true, true, true, true},
      {{"-vr"}, false, false, false, false, false, true, true},
      {{"/L", "--verb", "--rec"}, false, false, false, true, false, true, true},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.arguments);
    SCOPED_TRACE(c.arguments.front());
    EXPECT_EQ(parsed.unknown, "");
    EXPECT_EQ(parsed.line.overwrite, c.overwrite);
    EXPECT_EQ(parsed.line.revert, c.revert);
    EXPECT_EQ(parsed.line.fileAttributesFirst, c.attributesFirst);
    EXPECT_EQ(parsed.line.list, c.list);
    EXPECT_EQ(parsed.line.backup, c.backup);
    EXPECT_EQ(parsed.line.recursive, c.recursive);
    EXPECT_EQ(parsed.line.verbose, c.verbose);
  }
}

TEST_F(PosixOptions, PathsKeepTheirOrderAndDoubleDashEndsTheOptions) {
  // Before "--" a slash argument may still be a path, as /home/me/b.swf is; after it "--revert",
  // "/R" and "-" are all plain paths, so revert stays false.
  const Parsed parsed = parse({"a.swf", "--in-place", "/home/me/b.swf", "--", "--revert", "/R", "-"});
  EXPECT_EQ(parsed.unknown, "");
  EXPECT_TRUE(parsed.line.overwrite);
  EXPECT_FALSE(parsed.line.revert);
  EXPECT_EQ(parsed.paths, (std::vector<std::string>{"a.swf", "/home/me/b.swf", "--revert", "/R", "-"}));
  EXPECT_STREQ(parsed.line.inputPath, "a.swf");
  EXPECT_STREQ(parsed.line.outputPath, "/home/me/b.swf");
}

TEST_F(PosixOptions, TheFirstUnknownSlashOptionIsKeptAsTyped) {
  // A lone "-" is unknown here, although it is a path after "--"; of "/z" and "/y" the first is
  // reported.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/0", "a.swf"}, "/0"},
      {{"a.swf", "-"}, "-"},
      {{"/z", "/y"}, "/z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    const Parsed parsed = parse(c.first);
    EXPECT_EQ(parsed.unknown, c.second);
    // An unknown slash option and a refusal by getopt are reported in separate fields, and neither
    // sets the other.
    EXPECT_FALSE(parsed.line.optionRefused);
  }
}

TEST_F(PosixOptions, GetoptRefusesWhatItDoesNotKnow) {
  // Ambiguous, given a value, unknown long and short ones: getopt_long says
  // why itself (on standard error), the parse only marks the refusal.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--ver", "a.swf"}, {"--in-place=yes"}, {"--inplace"}, {"-x", "--nope"},
        {"-vx"}, {"-O"}}) {
    SCOPED_TRACE(arguments.front());
    const Parsed parsed = parse(arguments);
    EXPECT_TRUE(parsed.line.optionRefused);
    EXPECT_EQ(parsed.unknown, "");
  }
}

TEST_F(PosixOptions, EveryOptionHasAShortForm) {
  // Case matters: -R is revert and -r is recursive.
  const Parsed parsed = parse({"-iabuqR", "-n", "-l", "-r", "-v"});
  EXPECT_FALSE(parsed.line.optionRefused);
  EXPECT_TRUE(parsed.line.overwrite && parsed.line.fileAttributesFirst && parsed.line.backup &&
              parsed.line.undo && parsed.line.quiet && parsed.line.revert && parsed.line.list &&
              parsed.line.recursive && parsed.line.verbose);
  // --dry-run sets the same field as --list.
  const Parsed longs = parse({"--undo", "--quiet", "--dry-run"});
  EXPECT_TRUE(longs.line.undo && longs.line.quiet && longs.line.list);
  EXPECT_TRUE(parse({"/u"}).line.undo);
}

TEST_F(PosixOptions, EveryParseStartsAfresh) {
  // getopt keeps its place between calls; a second command line must not
  // begin where the first one ended, in the middle of a group.
  EXPECT_TRUE(parse({"-vx"}).line.optionRefused);
  const Parsed again = parse({"-r", "a.swf"});
  EXPECT_FALSE(again.line.optionRefused);
  EXPECT_TRUE(again.line.recursive);
  // The -v of the first command line must not carry over into this result.
  EXPECT_FALSE(again.line.verbose);
  EXPECT_EQ(again.paths, (std::vector<std::string>{"a.swf"}));
}

}  // namespace
