// The drives that plan and copy write to: named with --to, or every ticked removable drive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace pellaro::cli {

struct Destination {
  std::string root;  // absolute, ending in a separator
  std::string label;
  // Its identity from the drive list, for the report; empty for a folder or an unknown fact.
  std::string port{};
  std::string serial{};
  std::optional<std::uint64_t> capacity{};
  std::string fileSystem{};
};

// The --to roots in the order given (each once), or with --all-removable every drive the
// destination list would tick. With `labels`, --to roots that the drive list knows get its
// label (and the drive's identity). Throws UsageError for neither or both, and std::runtime_error when --all-removable
// finds no drive.
std::vector<Destination> Destinations(const ParsedCommand& parsed, const std::string& where, bool labels);

// With --retry-failed REPORT: the drives the report marks failed, in its order, each with its
// identity from the drive list. Throws UsageError, and copies nothing, when the file cannot be
// read or is not a run report, names no failed drive, or one of them is no longer there (its
// folder is gone, or the report knew its serial and no listed drive there has it now).
std::vector<Destination> RetryDestinations(const ParsedCommand& parsed, const std::string& where);

}  // namespace pellaro::cli
