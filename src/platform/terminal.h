// What the command line needs of the console: is it a terminal, how wide, program location, arguments.
#pragma once

#include <string>
#include <vector>

namespace pellaro {

enum class Stream { Out, Err };

// True when the stream goes to an interactive terminal (not a file or a pipe).
bool IsTerminal(Stream stream);

// Columns of the terminal behind standard output; 80 when unknown.
int TerminalWidth();

// Makes the console accept UTF-8 text and cursor-movement sequences (Windows consoles need to be
// asked; terminals elsewhere already do), and keeps a closed output from ending the program. On
// Windows the program built with windows has no console of its own: it takes the console it was
// started from, unless its output goes elsewhere already.
void PrepareConsole();

// The program's arguments (without the program name) as UTF-8, whatever the system handed to main.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The folder of the running program file, with symbolic links resolved; empty when unknown.
std::string ProgramFolderPath();

// The user's cache folder of this program (where --demo keeps its folder drives), the same one
// the windows use: ~/.cache/Tarvello/Pellaro on Linux, %LOCALAPPDATA%\Tarvello\Pellaro\cache on
// Windows. Empty when unknown.
std::string UserCacheFolder();

// Calls `onInterrupt` (from a signal or console handler: it must only touch lock-free atomics)
// on Ctrl+C, and on POSIX also when the terminal closes (SIGHUP) or the program is asked to end
// (SIGTERM); nullptr restores the system's handling, which ends the program.
void OnInterrupt(void (*onInterrupt)());

}  // namespace pellaro
