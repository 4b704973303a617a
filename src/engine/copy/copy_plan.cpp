// The copy plan: which path every source row takes on every ticked drive, and its preview lines.
#include "engine/copy/copy_plan.h"

#include <filesystem>
#include <system_error>

#include "base/path_text.h"
#include "base/setting_values.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// Pairs of separators become one, scanning once from the start: the clean-up of any part of a
// plan entry that does not start it. `open` carries a separator left unpaired at the end of the
// previous piece, which pairs with one at the start of this piece. Returns the new `open`.
bool AppendCollapsed(std::string& out, std::string_view text, char sep, bool open) {
  if (text.empty()) return open;
  size_t i = open && text[0] == sep ? 1 : 0;  // that pair's second half goes
  for (;;) {
    const size_t p = text.find(sep, i);
    if (p == std::string_view::npos) {
      out.append(text.substr(i));
      return false;
    }
    out.append(text.substr(i, p + 1 - i));
    if (p + 1 == text.size()) return true;  // unpaired so far
    i = p + 1;
    if (text[i] == sep) ++i;
  }
}

// The destination part of an entry as the whole entry's clean-up leaves it. The name holds no
// separator, so only root and tail need the pass.
void AppendDestination(std::string& out, std::string_view root, std::string_view tail, std::string_view name,
                       char sep) {
  const bool open = AppendCollapsed(out, root, sep, false);
  AppendCollapsed(out, tail, sep, open);
  out += name;
}

}  // namespace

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
  std::string dest;
  AppendDestination(dest, driveRoot, PreservedTail(source, depth, sep), FileNameOf(source, sep), sep);
  return dest;
}

std::vector<std::string> CorrelateListviews(const std::vector<std::string>& sources,
                                            const std::vector<std::string>& checkedDriveRoots, double depth,
                                            char sep) {
  std::vector<std::string> plan;
  plan.reserve(sources.size() * checkedDriveRoots.size());
  for (const std::string& source : sources) {
    // The clean-up of a whole entry equals the clean-up of its source part, the token, and the
    // pairs of its destination part: the token holds no separator, so no pair spans it. Done
    // this way, the source part is cleaned once per row instead of once per drive.
    const std::string cleanSource = FixDoubleBackslashes(source, sep);
    const std::string tail = PreservedTail(source, depth, sep);
    const std::string name = FileNameOf(source, sep);
    for (const std::string& root : checkedDriveRoots) {
      std::string entry;
      entry.reserve(cleanSource.size() + kSeparatorToken.size() + root.size() + tail.size() + name.size());
      entry += cleanSource;
      entry += kSeparatorToken;
      AppendDestination(entry, root, tail, name, sep);
      plan.push_back(std::move(entry));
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

PlanLines::PlanLines(const std::vector<std::string>& sources, std::vector<std::string> checkedDriveRoots,
                     double depth, char sep)
    : roots_(std::move(checkedDriveRoots)), sep_(sep) {
  if (roots_.empty()) return;  // no line at all: nothing to hold
  sources_.reserve(sources.size());
  for (const std::string& source : sources) {
    sources_.push_back({FixDoubleBackslashes(source, sep), PreservedTail(source, depth, sep), FileNameOf(source, sep)});
    Source& s = sources_.back();
    // Most tails and names fit the strings' own room; a long source keeps no spare capacity.
    s.clean.shrink_to_fit();
  }
}

std::string PlanLines::Entry(size_t i) const {
  const Source& s = sources_[i / roots_.size()];
  const std::string& root = roots_[i % roots_.size()];
  std::string entry;
  entry.reserve(s.clean.size() + kSeparatorToken.size() + root.size() + s.tail.size() + s.name.size());
  entry += s.clean;
  entry += kSeparatorToken;
  AppendDestination(entry, root, s.tail, s.name, sep_);
  return entry;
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
