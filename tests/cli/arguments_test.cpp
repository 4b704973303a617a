// Parsing of the command line's words: commands, options, operands, usage errors.
#include <gtest/gtest.h>

#include "cli/arguments.h"

using namespace pellaro::cli;

namespace {
// Lets each test pass a braced list of words.
ParsedCommand Parse(std::vector<std::string> args) { return ParseArguments(args); }
}  // namespace

// Options may precede the command or follow operands. A value may be the next word or joined with
// "=", and repeated --to values are kept in order.
TEST(ParseArguments, TakesOptionsBeforeAndAfterOperands) {
  const ParsedCommand p =
      Parse({"--demo", "copy", "a.txt", "--to", "/m/A", "--to=/m/B", "--depth", "2", "b/", "--report=r.csv"});
  EXPECT_EQ(p.command, "copy");
  EXPECT_TRUE(p.demo);
  EXPECT_EQ(p.operands, (std::vector<std::string>{"a.txt", "b/"}));
  EXPECT_EQ(p.Values("--to"), (std::vector<std::string>{"/m/A", "/m/B"}));
  EXPECT_EQ(p.Value("--depth"), "2");
  EXPECT_EQ(p.Value("--report"), "r.csv");
  EXPECT_FALSE(p.Has("--batch"));
}

TEST(ParseArguments, DoubleDashEndsTheOptions) {
  // After "--" every word is an operand, so the "--demo" there leaves demo false.
  const ParsedCommand p = Parse({"plan", "--to", "/m/A", "--", "--odd-name.txt", "--demo"});
  EXPECT_EQ(p.operands, (std::vector<std::string>{"--odd-name.txt", "--demo"}));
  EXPECT_FALSE(p.demo);
}

// "-h" sets help but keeps the command. "help eject" makes eject the command with help set, and no
// words at all leave the command empty.
TEST(ParseArguments, HelpAndVersionAnywhere) {
  EXPECT_TRUE(Parse({"copy", "--help"}).help);
  EXPECT_EQ(Parse({"copy", "-h"}).command, "copy");
  EXPECT_TRUE(Parse({"help", "eject"}).help);
  EXPECT_EQ(Parse({"help", "eject"}).command, "eject");
  EXPECT_TRUE(Parse({"--version"}).version);
  EXPECT_TRUE(Parse({}).command.empty());
}

// Each message is one line. Unknown commands, unknown options and missing values point to the
// general or the command's own help; a repeated option and a value given to a flag do not.
TEST(ParseArguments, RejectsWrongUsageWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"frobnicate"}, "pellaro: unknown command \"frobnicate\" (see pellaro --help)"},
      {{"--bogus"}, "pellaro: unknown option --bogus (see pellaro --help)"},
      {{"copy", "--bogus", "x"}, "pellaro copy: unknown option --bogus (see pellaro copy --help)"},
      {{"drives", "--depth", "1"}, "pellaro drives: unknown option --depth (see pellaro drives --help)"},
      {{"copy", "x", "--to"}, "pellaro copy: --to needs a value (see pellaro copy --help)"},
      {{"copy", "--depth", "1", "--depth", "2"}, "pellaro copy: --depth is given more than once"},
      {{"drives", "--json=yes"}, "pellaro drives: --json takes no value"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      // Reached only when the words were accepted instead of throwing UsageError.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

// False only with no words, or just --demo and toolkit options such as -platform with its value. A
// command, help or version, or an unknown option or word makes it true, so a wrong word gets a
// usage error instead of starting the windows.
TEST(NamesCommandLine, LeavesTheWindowsToNothingDemoAndToolkitOptions) {
  const struct {
    std::vector<std::string> args;
    bool commandLine;
  } cases[] = {
      {{}, false},
      {{"--demo"}, false},
      {{"-platform", "offscreen"}, false},
      {{"--demo", "-style", "fusion"}, false},
      {{"drives"}, true},
      {{"--demo", "copy"}, true},
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--version"}, true},
      {{"--bogus"}, true},  // answered with a usage error, not silently ignored by the windows
      {{"frobnicate"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamesCommandLine(c.args), c.commandLine) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

// Only plain decimal digits within the inclusive bounds are accepted, so "007" gives 7. A sign, a
// space, a fraction, trailing text or a number too long for the type all give no value.
TEST(ParseWholeNumber, AcceptsDigitsInRangeOnly) {
  EXPECT_EQ(ParseWholeNumber("0", 0, 10), 0);
  EXPECT_EQ(ParseWholeNumber("10", 0, 10), 10);
  EXPECT_EQ(ParseWholeNumber("007", 0, 10), 7);
  for (const char* bad : {"", "11", "-1", "+1", "1.5", "2abc", " 2", "abc", "99999999999999999999999"}) {
    EXPECT_FALSE(ParseWholeNumber(bad, 0, 10)) << bad;
  }
  // With a lower bound of 1, zero is out of range even though it is well formed.
  EXPECT_FALSE(ParseWholeNumber("0", 1, 255));
}
