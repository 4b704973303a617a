// pellaro plan: the preview before copying, one line per source and drive.
#include "cli/commands.h"
#include "cli/destinations.h"
#include "cli/operands.h"
#include "engine/copy/copy_plan.h"
#include "engine/copy/drive_checks.h"
#include "platform/file_system.h"

namespace pellaro::cli {

int RunPlan(const ParsedCommand& parsed, Console& console) {
  const std::string where = "pellaro plan";
  const int depth = DepthOption(parsed, where);
  const std::vector<std::string> sources = SourceRows(parsed, where);
  std::vector<std::string> roots;
  for (const Destination& d : Destinations(parsed, where, false)) roots.push_back(d.root);
  for (const std::string& source : sources) {
    // A pipe or device is never copied (opening one could wait forever): say so in its place.
    if (const std::string why = NotAFileReason(source); !why.empty()) {
      console.out << source << " will not be copied: " << why << '\n';
      continue;
    }
    for (const std::string& entry : CorrelateListviews({source}, roots, depth)) console.out << PreviewLine(entry) << '\n';
  }
  // The checks the copy makes before writing a drive: a drive that fails them gets nothing.
  for (const std::string& root : roots) {
    for (const std::string& reason :
         CheckDriveBeforeWriting(PlatformFilesystemFacts(root), PlannedFilesOf(sources, root, depth))) {
      console.out << root << " will not be written: " << reason << '\n';
    }
  }
  return kExitOk;
}

}  // namespace pellaro::cli
