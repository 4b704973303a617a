// The drive rows the destination list would show, for the commands that pick drives.
#include "cli/drive_rows.h"

#include <algorithm>
#include <cstdio>

#include "engine/drives/drive_rows.h"

namespace pellaro::cli {

std::vector<DriveRow> ListedDrives(const std::vector<DriveInfo>& drives, bool all) {
  std::vector<DriveRow> rows;
  for (const DestinationRow& r : DestinationRows(drives, all)) {
    const auto info = std::find_if(drives.begin(), drives.end(), [&](const DriveInfo& d) { return d.root == r.root; });
    rows.push_back({r.root, r.label, info == drives.end() ? DriveKind::Other : info->kind, r.ticked});
  }
  return rows;
}

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace

void PrintDriveRows(const std::vector<DriveRow>& rows, bool json, Console& console) {
  if (json) {
    console.out << "[";
    for (size_t i = 0; i < rows.size(); ++i) {
      const DriveRow& r = rows[i];
      console.out << (i ? ",\n " : "") << "{\"root\": " << JsonString(r.root) << ", \"label\": " << JsonString(r.label)
                  << ", \"kind\": " << JsonString(DriveKindName(r.kind))
                  << ", \"ticked\": " << (r.ticked ? "true" : "false") << "}";
    }
    console.out << "]\n";
    return;
  }
  if (!console.terminal) {
    for (const DriveRow& r : rows) {
      console.out << r.root << '\t' << r.label << '\t' << DriveKindName(r.kind) << '\t'
                  << (r.ticked ? "ticked" : "unticked") << '\n';
    }
    return;
  }
  if (rows.empty()) {
    console.out << "No drive to list.\n";
    return;
  }
  size_t rootWidth = std::string("Destination Drive").size();
  size_t labelWidth = std::string("Drive Label").size();
  for (const DriveRow& r : rows) {
    rootWidth = std::max(rootWidth, r.root.size());
    labelWidth = std::max(labelWidth, r.label.size());
  }
  auto pad = [](const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); };
  console.out << pad("Destination Drive", rootWidth) << "  " << pad("Drive Label", labelWidth) << "  "
              << pad("Kind", 9) << "  Ticked\n";
  for (const DriveRow& r : rows) {
    console.out << pad(r.root, rootWidth) << "  " << pad(r.label, labelWidth) << "  " << pad(DriveKindName(r.kind), 9)
                << "  " << (r.ticked ? "yes" : "no") << '\n';
  }
}

}  // namespace pellaro::cli
