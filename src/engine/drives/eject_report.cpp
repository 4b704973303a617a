// The drives "Eject All" prepares, and the report it shows about them.
#include "engine/drives/eject_report.h"

#include <cctype>
#include <set>

#include "base/utilities.h"

namespace pellaro {

namespace {
// Accepts a letter and a colon, optionally followed by "\" or "/": "e:", "E:\", "E:/".
bool IsLetterRoot(const std::string& root) {
  return root.size() >= 2 && root.size() <= 3 && std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':' &&
         (root.size() == 2 || root[2] == '\\' || root[2] == '/');
}
}  // namespace

std::string EjectReportName(const DriveInfo& drive) {
  // Upper-cased, so "e:\" is reported as "E".
  if (IsLetterRoot(drive.root)) return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(drive.root[0]))));
  if (!drive.label.empty()) return drive.label;
  // Trailing slashes are stripped, but a lone "/" is kept; when no last part can be taken, the
  // whole folder is the name.
  std::string folder = drive.root;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string name = FileNameOf(folder, '/');
  return name.empty() ? folder : name;
}

std::vector<DriveInfo> DrivesToEject(const std::vector<DriveInfo>& drives, const std::string& wanted) {
  std::vector<DriveInfo> chosen;
  std::set<std::string> seen;
  for (const DriveInfo& d : drives) {
    if (d.kind != DriveKind::Removable || !d.ready) continue;
    // `wanted` must equal the root text exactly or the report name, so both "E:\" and "E" pick
    // drive E.
    if (!wanted.empty() && wanted != d.root && wanted != EjectReportName(d)) continue;
    // A root listed twice is taken once, as its first listing.
    if (!seen.insert(d.root).second) continue;
    chosen.push_back(d);
  }
  return chosen;
}

std::string EjectReport(const std::vector<EjectOutcome>& outcomes) {
  std::string report;
  for (const EjectOutcome& o : outcomes) {
    if (o.code == kEjectOk) report += "\r\nDrive " + EjectReportName(o.drive) + " " + "can safely be removed.";
  }
  return report;
}

}  // namespace pellaro
