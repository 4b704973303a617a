// The copy plan: which path every source row takes on every ticked drive, and its preview lines.
#include "copy/copy_plan.h"

#include <filesystem>
#include <system_error>

#include "copy/path_text.h"
#include "shell/setting_values.h"

namespace fs = std::filesystem;

namespace pellaro {

double PreserveDepthOf(std::string_view depthText) { return LeadingNumber(depthText); }

bool IsFolderRow(std::string_view source, char sep) { return !source.empty() && source.back() == sep; }

std::string PreservedTail(std::string_view source, double depth, char sep) {
  // Pieces c0 .. cn between separators; c0 (the drive part) and cn (the name) are never kept.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t pos = source.find(sep, start);
    if (pos == std::string_view::npos) {
      pieces.push_back(source.substr(start));
      break;
    }
    pieces.push_back(source.substr(start, pos - start));
    start = pos + 1;
  }
  std::string tail(1, sep);
  double taken = 0;
  for (size_t k = pieces.size() - 1; k-- > 1;) {
    // Exact comparison on purpose: a negative or fractional depth never matches and keeps all.
    if (depth == taken) break;
    tail.insert(0, pieces[k]);
    tail.insert(tail.begin(), sep);
    taken += 1;
  }
  return tail;
}

std::string DestinationOfPair(std::string_view source, std::string_view driveRoot, double depth, char sep) {
  std::string dest(driveRoot);
  dest += PreservedTail(source, depth, sep);
  dest += FileNameOf(source, sep);
  return FixDoubleBackslashes(dest, sep);
}

std::vector<std::string> CorrelateListviews(const std::vector<std::string>& sources,
                                            const std::vector<std::string>& checkedDriveRoots, double depth,
                                            char sep) {
  std::vector<std::string> plan;
  plan.reserve(sources.size() * checkedDriveRoots.size());
  std::string entry;
  for (const std::string& source : sources) {
    const std::string tail = PreservedTail(source, depth, sep);
    const std::string name = FileNameOf(source, sep);
    for (const std::string& root : checkedDriveRoots) {
      entry.assign(source);
      entry += kSeparatorToken;
      entry += root;
      entry += tail;
      entry += name;
      plan.push_back(FixDoubleBackslashes(entry, sep));
    }
  }
  return plan;
}

std::string PreviewLine(std::string_view entry) {
  std::string line;
  line.reserve(entry.size());
  size_t start = 0;
  for (;;) {
    const size_t pos = entry.find(kSeparatorToken, start);
    if (pos == std::string_view::npos) break;
    line += entry.substr(start, pos - start);
    line += kPreviewJoin;
    start = pos + kSeparatorToken.size();
  }
  line += entry.substr(start);
  return line;
}

bool IsFolderWritable(const std::string& folder) {
  try {
    const std::string base = folder + "temp000";
    // A name held by a file or a dangling link is as taken as one held by a folder.
    auto taken = [](const std::string& path) {
      std::error_code ec;
      return fs::exists(fs::symlink_status(PathOf(path), ec));
    };
    constexpr int kMaxProbes = 10000;
    int counter = 0;
    while (taken(base + std::to_string(counter))) {
      if (++counter >= kMaxProbes) return false;
    }
    const fs::path probe = PathOf(base + std::to_string(counter));
    std::error_code ec;
    if (!fs::create_directory(probe, ec) || ec) return false;
    fs::remove(probe, ec);  // a failed clean-up does not change the answer
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pellaro
