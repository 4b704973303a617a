// The headless command line: the same engine without the windows.
#pragma once

namespace pellaro::cli {

// True when the arguments name a command (drives, plan, copy, eject), --help or --version;
// false for none, --demo alone and the toolkit's own single-dash options: the windows start.
bool IsCommandLine(int argc, char** argv);

// Runs the command; returns the process exit status (0 ok, 1 a run failed, 2 wrong usage).
int RunCommandLine(int argc, char** argv);

}  // namespace pellaro::cli
