// TEMPORARY until the engine lands.
#include "cli/commands.h"
namespace pellaro::cli {
// Each of these writes only "pending" to the error stream and returns 1, which RunArguments passes
// back as the process exit status.
int RunDrives(const ParsedCommand&, Console& c) { c.err << "pending\n"; return 1; }
int RunPlan(const ParsedCommand&, Console& c) { c.err << "pending\n"; return 1; }
int RunCopy(const ParsedCommand&, Console& c) { c.err << "pending\n"; return 1; }
int RunEject(const ParsedCommand&, Console& c) { c.err << "pending\n"; return 1; }
}
