// The drive rows the destination list would show, for the commands that pick drives.
#include "cli/drive_rows.h"

#include <algorithm>
#include <cstdio>

#include "cli/progress_view.h"
#include "engine/drives/drive_rows.h"

namespace pellaro::cli {

// Builds one row per DestinationRows entry, in its order. Kind, serial, capacity, file system and
// free space come from the DriveInfo with the same root. A row whose root matches no DriveInfo
// keeps kind Other and an empty identity, but still takes its port and port path from the
// destination row.
std::vector<DriveRow> ListedDrives(const std::vector<DriveInfo>& drives, bool all) {
  std::vector<DriveRow> rows;
  for (const DestinationRow& r : DestinationRows(drives, all)) {
    // Roots are matched by exact text, and the first DriveInfo with that root wins.
    const auto info = std::find_if(drives.begin(), drives.end(), [&](const DriveInfo& d) { return d.root == r.root; });
    DriveRow row{r.root, r.label, info == drives.end() ? DriveKind::Other : info->kind, r.ticked};
    row.port = r.port;
    row.portPath = r.portPath;
    if (info != drives.end()) {
      row.serial = info->serial;
      row.capacity = info->capacity;
      row.fileSystem = info->fileSystem;
      row.freeBytes = info->freeBytes;
    }
    rows.push_back(std::move(row));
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
          // Only bytes 0 to 31 reach this point, so the six characters written always fit in the
          // eight-byte buffer.
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Empty text becomes JSON null for identity facts the system did not give. Root and label use
// JsonString instead and stay strings even when empty.
std::string JsonText(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// An absent number becomes null and a present one its decimal value, so a known zero still prints
// as 0.
std::string JsonNumber(const std::optional<std::uint64_t>& n) { return n ? std::to_string(*n) : "null"; }

// In tab-separated output an unknown number is an empty field, which keeps every line at nine
// fields.
std::string Number(const std::optional<std::uint64_t>& n) { return n ? std::to_string(*n) : std::string(); }

// For the table, a known size is shown in FormatBytes form and an unknown one as empty text.
std::string Size(const std::optional<std::uint64_t>& n) { return n ? FormatBytes(*n) : std::string(); }

}  // namespace

void PrintDriveRows(const std::vector<DriveRow>& rows, bool json, Console& console) {
  // JSON ignores console.terminal, so a terminal and a pipe get the same array. Each object after
  // the first starts on a new line indented by one space, and an empty list prints [].
  if (json) {
    console.out << "[";
    for (size_t i = 0; i < rows.size(); ++i) {
      const DriveRow& r = rows[i];
      console.out << (i ? ",\n " : "") << "{\"root\": " << JsonString(r.root) << ", \"label\": " << JsonString(r.label)
                  << ", \"kind\": " << JsonString(DriveKindName(r.kind))
                  << ", \"ticked\": " << (r.ticked ? "true" : "false") << ", \"port\": " << JsonText(r.port)
                  << ", \"portPath\": " << JsonText(r.portPath) << ", \"serial\": " << JsonText(r.serial)
                  << ", \"capacity\": " << JsonNumber(r.capacity) << ", \"fileSystem\": " << JsonText(r.fileSystem)
                  << ", \"free\": " << JsonNumber(r.freeBytes) << "}";
    }
    console.out << "]\n";
    return;
  }
  // Piped output has nine tab-separated fields per drive and no heading; no drives prints nothing.
  // portPath is left out here, though the JSON form has it.
  if (!console.terminal) {
    for (const DriveRow& r : rows) {
      console.out << r.root << '\t' << r.label << '\t' << DriveKindName(r.kind) << '\t'
                  << (r.ticked ? "ticked" : "unticked") << '\t' << r.port << '\t' << r.serial << '\t'
                  << Number(r.capacity) << '\t' << r.fileSystem << '\t' << Number(r.freeBytes) << '\n';
    }
    return;
  }
  // Only the terminal table puts "no drives" into words; JSON prints [] and the tab form prints
  // nothing.
  if (rows.empty()) {
    console.out << "No drive to list.\n";
    return;
  }
  // Widths count characters, not bytes: the port name's dot is two bytes of UTF-8.
  auto width = [](const std::string& s) {
    size_t n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). "Hub 2 · Port 3" is 15
    // bytes but counts as 14.
    for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
  };
  // Each column starts at its heading's width and grows to its widest cell. Kind and Ticked use
  // fixed widths of 9 and 6.
  size_t rootWidth = width("Destination Drive");
  size_t labelWidth = width("Drive Label");
  size_t portWidth = width("Port");
  size_t serialWidth = width("Serial");
  size_t capacityWidth = width("Capacity");
  size_t fsWidth = width("File System");
  for (const DriveRow& r : rows) {
    rootWidth = std::max(rootWidth, width(r.root));
    labelWidth = std::max(labelWidth, width(r.label));
    portWidth = std::max(portWidth, width(r.port));
    serialWidth = std::max(serialWidth, width(r.serial));
    // Capacity is measured in the formatted form the table prints, not as its digit count.
    capacityWidth = std::max(capacityWidth, width(Size(r.capacity)));
    fsWidth = std::max(fsWidth, width(r.fileSystem));
  }
  auto pad = [&](const std::string& s, size_t w) {
    // Text already wider than its column is kept whole, not cut, so the later columns of that row
    // shift right.
    return s + std::string(w > width(s) ? w - width(s) : 0, ' ');
  };
  console.out << pad("Destination Drive", rootWidth) << "  " << pad("Drive Label", labelWidth) << "  "
              << pad("Port", portWidth) << "  " << pad("Kind", 9) << "  Ticked  " << pad("Serial", serialWidth)
              << "  " << pad("Capacity", capacityWidth) << "  " << pad("File System", fsWidth) << "  Free\n";
  for (const DriveRow& r : rows) {
    // Free space comes last and is not padded, so it needs no column width.
    std::string line = pad(r.root, rootWidth) + "  " + pad(r.label, labelWidth) + "  " + pad(r.port, portWidth) +
                       "  " + pad(DriveKindName(r.kind), 9) + "  " + pad(r.ticked ? "yes" : "no", 6) + "  " +
                       pad(r.serial, serialWidth) + "  " + pad(Size(r.capacity), capacityWidth) + "  " +
                       pad(r.fileSystem, fsWidth) + "  " + Size(r.freeBytes);
    while (!line.empty() && line.back() == ' ') line.pop_back();  // a drive that tells little ends early
    console.out << line << '\n';
  }
}

}  // namespace pellaro::cli
