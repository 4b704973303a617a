// pellaro drives: the drives the destination list would show.
#include "cli/commands.h"
#include "cli/drive_access.h"
#include "cli/drive_rows.h"

namespace pellaro::cli {

int RunDrives(const ParsedCommand& parsed, Console& console) {
  // Any operand is a usage error that names only the first one, and RunArguments turns the
  // UsageError into exit status 2.
  if (!parsed.operands.empty()) {
    throw UsageError("pellaro drives: takes no SOURCE or ROOT, but got " + parsed.operands.front());
  }
  const std::unique_ptr<DriveProvider> provider = OpenDriveProvider(parsed.demo);
  const bool all = parsed.Has("--all");
  // With --all every ready drive is read, otherwise only removable ones. The same flag goes on to
  // ListedDrives as its `all` argument.
  PrintDriveRows(ListedDrives(provider->DrivesIn(all ? DriveScope::All : DriveScope::Removable), all),
                 parsed.Has("--json"), console);
  return kExitOk;
}

}  // namespace pellaro::cli
