// The command line's words parsed into a command, its options and its operands.
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>

namespace pellaro::cli {

const std::vector<CommandSyntax>& Commands() {
  // Built on the first call and kept for the program's life, so the CommandSyntax pointers
  // FindCommand returns stay valid. Of all the options, only --to may be given more than once.
  static const std::vector<CommandSyntax> commands = {
      {"drives", {{"--all"}, {"--json"}}},
      {"plan", {{"--depth", true}, {"--to", true, true}, {"--all-removable"}, {"--samples"}}},
      {"copy",
       {{"--depth", true},
        {"--batch", true},
        {"--to", true, true},
        {"--all-removable"},
        {"--report", true},
        {"--retry-failed", true},
        {"--samples"},
        {"--verify"},
        {"--no-verify"},
        {"--skip-unchanged"},
        {"--copy-all"}}},
      {"eject", {}},
  };
  return commands;
}

const CommandSyntax* FindCommand(std::string_view name) {
  for (const CommandSyntax& c : Commands()) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// A flag stores an empty text for each time it is given, so Value on a given flag yields an empty
// text rather than nothing; Has is the test for flags.
std::optional<std::string> ParsedCommand::Value(std::string_view option) const {
  const auto it = options.find(option);
  if (it == options.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> ParsedCommand::Values(std::string_view option) const {
  const auto it = options.find(option);
  return it == options.end() ? std::vector<std::string>{} : it->second;
}

namespace {

bool IsGlobalFlag(std::string_view arg) {
  return arg == "--demo" || arg == "--help" || arg == "-h" || arg == "--version";
}

std::string Where(const ParsedCommand& parsed) {
  return parsed.command.empty() ? std::string("pellaro") : "pellaro " + parsed.command;
}

}  // namespace

ParsedCommand ParseArguments(const std::vector<std::string>& args) {
  ParsedCommand parsed;
  const CommandSyntax* syntax = nullptr;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--", every word is a command word or an operand, even one starting with '-'.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" is not an option.
    const bool looksLikeOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    // Global flags are taken anywhere before "--", whether before or after the command word.
    if (looksLikeOption && IsGlobalFlag(arg)) {
      if (arg == "--demo") parsed.demo = true;
      if (arg == "--help" || arg == "-h") parsed.help = true;
      if (arg == "--version") parsed.version = true;
      continue;
    }
    if (looksLikeOption) {
      const size_t eq = arg.find('=');
      const std::string name = arg.substr(0, eq);
      const OptionSyntax* option = nullptr;
      // Options are looked up only in the named command's table, so a command's option written
      // before the command word is reported as unknown with the plain "pellaro" prefix.
      if (syntax) {
        for (const OptionSyntax& o : syntax->options) {
          if (o.name == name) option = &o;
        }
      }
      if (!option) {
        if (!syntax) throw UsageError("pellaro: unknown option " + name + " (see pellaro --help)");
        throw UsageError(Where(parsed) + ": unknown option " + name + " (see " + Where(parsed) +
                         " --help)");
      }
      std::string value;
      if (option->takesValue) {
        if (eq != std::string::npos) {
          value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          // The next word becomes the value even when it starts with '-': "--to --depth" gives
          // --to the value "--depth".
          value = args[++i];
        } else {
          throw UsageError(Where(parsed) + ": " + name + " needs a value (see " + Where(parsed) +
                           " --help)");
        }
      } else if (eq != std::string::npos) {
        throw UsageError(Where(parsed) + ": " + name + " takes no value");
      }
      auto& values = parsed.options[name];
      // Repeating an option other than --to is a usage error, for example "--depth 2 --depth 3".
      if (!values.empty() && !option->repeatable) {
        throw UsageError(Where(parsed) + ": " + name + " is given more than once");
      }
      values.push_back(value);
      continue;
    }
    if (!syntax) {
      // Only a word in the command's place can be "help"; after a command word, "help" is an
      // operand.
      if (arg == "help") {  // "pellaro help copy" reads like "pellaro copy --help"
        parsed.help = true;
        continue;
      }
      syntax = FindCommand(arg);
      if (!syntax) throw UsageError("pellaro: unknown command \"" + arg + "\" (see pellaro --help)");
      parsed.command = arg;
      continue;
    }
    parsed.operands.push_back(arg);
  }
  return parsed;
}

bool NamesCommandLine(const std::vector<std::string>& args) {
  // Only the first word other than --demo decides. {"-platform","copy"} gives false,
  // {"--demo","copy"} gives true, and an empty list or one holding only --demo gives false.
  for (const std::string& arg : args) {
    if (arg == "--demo") continue;
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') return arg == "-h";
    return true;
  }
  return false;
}

std::optional<long> ParseWholeNumber(std::string_view text, long min, long max) {
  // Signs, blanks and points are refused, so "+3" and " 3" give nothing, while "007" gives 7 when
  // 7 is in range.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for long makes from_chars report out of range, which also gives nothing.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return std::nullopt;
  return value;
}

}  // namespace pellaro::cli
