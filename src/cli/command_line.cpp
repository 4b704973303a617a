// The headless command line: the same engine without the windows.
#include "cli/command_line.h"

#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "cli/help_text.h"
#include "platform/terminal.h"

namespace pellaro::cli {

// Only inspects the arguments; whether they mean the command line or the windows is decided by
// NamesCommandLine.
bool IsCommandLine(int argc, char** argv) { return NamesCommandLine(ProgramArguments(argc, argv)); }

int RunCommandLine(int argc, char** argv) {
  PrepareConsole();
  // Progress redraws in place only when standard output is a terminal, and the width is read once
  // for the whole run.
  Console console{std::cout, std::cerr, IsTerminal(Stream::Out), TerminalWidth()};
  const int status = RunArguments(ProgramArguments(argc, argv), console);
  // std::cout is flushed before the status is returned; std::cerr needs no flush because the
  // standard makes it unbuffered.
  std::cout.flush();
  return status;
}

int RunArguments(const std::vector<std::string>& args, Console& console) {
  try {
    const ParsedCommand parsed = ParseArguments(args);
    // --help is checked before --version and before any command. HelpText gets the command, so
    // "pellaro copy --help" prints the copy help, and an empty or unknown command prints the
    // program help.
    if (parsed.help) {
      console.out << HelpText(parsed.command);
      return kExitOk;
    }
    if (parsed.version) {
      console.out << VersionText() << '\n';
      return kExitOk;
    }
    if (parsed.command == "drives") return RunDrives(parsed, console);
    if (parsed.command == "plan") return RunPlan(parsed, console);
    if (parsed.command == "copy") return RunCopy(parsed, console);
    if (parsed.command == "eject") return RunEject(parsed, console);
    // Reached when the parse named no command, for example when only --demo was given.
    console.err << "pellaro: no command given (see pellaro --help)\n";
    return kExitUsage;
  } catch (const UsageError& e) {
    console.err << e.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& e) {
    console.err << "pellaro: " << e.what() << '\n';
    return kExitFailed;
  } catch (...) {
    console.err << "pellaro: an unexpected failure ended the command\n";
    return kExitFailed;
  }
}

}  // namespace pellaro::cli
