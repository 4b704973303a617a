// The drive rows the destination list would show, for the commands that pick drives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "platform/drives.h"

namespace pellaro::cli {

struct DriveRow {
  std::string root;
  std::string label;
  DriveKind kind = DriveKind::Other;
  bool ticked = false;
  // The drive's identity; empty when the system does not give it.
  std::string port{};      // PortName: "Hub 2 · Port 3"
  std::string portPath{};  // as the system names it: "1-2.3", "Port_#0003.Hub_#0002"
  std::string serial{};
  std::optional<std::uint64_t> capacity{};
  std::string fileSystem{};
  std::optional<std::uint64_t> freeBytes{};
};

// The rows of the destination list (DestinationRows) with each drive's kind and identity.
std::vector<DriveRow> ListedDrives(const std::vector<DriveInfo>& drives, bool all);

// Prints rows as "pellaro drives" does: a table on a terminal, tab-separated lines otherwise,
// or JSON. Tab-separated lines keep their first four fields (root, label, kind, ticked) and add
// port, serial, capacity, file system and free space (bytes); JSON gives unknown facts as null.
void PrintDriveRows(const std::vector<DriveRow>& rows, bool json, Console& console);

}  // namespace pellaro::cli
