// The command line's words parsed into a command, its options and its operands.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pellaro::cli {

inline constexpr int kExitOk = 0;      // every drive got every entry
inline constexpr int kExitFailed = 1;  // something failed; each failure named on standard error
inline constexpr int kExitUsage = 2;   // wrong usage; nothing was done

// Wrong usage, with the one line that says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSyntax {
  std::string_view name;  // "--depth"
  bool takesValue = false;
  bool repeatable = false;
};

struct CommandSyntax {
  std::string_view name;  // "copy"
  std::vector<OptionSyntax> options;
};

// The commands and their options, in the order the help lists them.
const std::vector<CommandSyntax>& Commands();
const CommandSyntax* FindCommand(std::string_view name);

struct ParsedCommand {
  std::string command;  // empty: none named (only --help or --version, or nothing)
  std::map<std::string, std::vector<std::string>, std::less<>> options;  // name -> values
  std::vector<std::string> operands;
  bool demo = false;     // folder drives for this run
  bool help = false;     // --help / -h anywhere
  bool version = false;  // --version

  bool Has(std::string_view option) const { return options.find(option) != options.end(); }
  // The last value given for an option.
  std::optional<std::string> Value(std::string_view option) const;
  std::vector<std::string> Values(std::string_view option) const;
};

// Parses the arguments after the program name. Options may come before or after operands, as
// "--name value" or "--name=value"; "--" ends the options. Throws UsageError.
ParsedCommand ParseArguments(const std::vector<std::string>& args);

// True when the arguments ask for the command line rather than the windows: a command word,
// --help or --version, or a long option the windows do not take. Only --demo and single-dash
// options (the toolkit's own, such as -platform) leave the windows to start.
bool NamesCommandLine(const std::vector<std::string>& args);

// A whole number from min to max written in decimal digits only; nothing otherwise.
std::optional<long> ParseWholeNumber(std::string_view text, long min, long max);

}  // namespace pellaro::cli
