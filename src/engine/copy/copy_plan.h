// The copy plan: which path every source row takes on every ticked drive, and its preview lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/utilities.h"

namespace pellaro {

// Joins the source part and the destination part of a plan entry; only replaced for display.
inline constexpr std::string_view kSeparatorToken = "|agksdfjmySEPERATZZZ|";
inline constexpr std::string_view kPreviewJoin = " will be copied to ";

// The preserve depth as the depth box holds it: the leading number of the text, else 0. A
// negative or fractional depth keeps every parent folder.
double PreserveDepthOf(std::string_view depthText);

// A source row ending in the separator is a folder (or a whole drive) copied with its contents.
bool IsFolderRow(std::string_view source, char sep = kSep);

// The parent folders of the source that the depth keeps, with a separator before each piece and
// one after the last: "\testing\" at depth 1 for C:\test\text\testing\1.txt, "\" at depth 0.
std::string PreservedTail(std::string_view source, double depth, char sep = kSep);

// Where a source row goes on a drive: the drive root, the preserved tail, the source's file name
// (empty for a folder row, so a folder row gives a folder path ending in the separator).
std::string DestinationOfPair(std::string_view source, std::string_view driveRoot, double depth,
                              char sep = kSep);

// The plan: source rows outer, ticked drive roots inner; each entry is source + token +
// destination, cleaned up as a whole. Checks nothing on disk.
std::vector<std::string> CorrelateListviews(const std::vector<std::string>& sources,
                                            const std::vector<std::string>& checkedDriveRoots,
                                            double depth, char sep = kSep);

// A plan entry as the preview shows it: every token replaced by " will be copied to ".
std::string PreviewLine(std::string_view entry);

// The plan's entries and preview lines, made one at a time when asked for instead of held: entry
// i pairs source row i / drives with ticked drive i % drives, as CorrelateListviews orders them.
// What it holds is per source row and per drive, so a preview of 800,000 lines costs little.
class PlanLines {
 public:
  PlanLines() = default;
  PlanLines(const std::vector<std::string>& sources, std::vector<std::string> checkedDriveRoots, double depth,
            char sep = kSep);

  size_t size() const { return sources_.size() * roots_.size(); }
  size_t sourceCount() const { return sources_.size(); }
  size_t driveCount() const { return roots_.size(); }

  // CorrelateListviews(...)[i] and its preview line.
  std::string Entry(size_t i) const;
  std::string Line(size_t i) const { return PreviewLine(Entry(i)); }

  // The pieces a line is made of, for estimates over every line without making each one: the
  // line of source s on drive d is SourcePart(s), the join, then RootPart(d) + TailPart(s) +
  // NamePart(s) with doubled separators collapsed, so never longer than these together.
  const std::string& SourcePart(size_t s) const { return sources_[s].clean; }
  const std::string& RootPart(size_t d) const { return roots_[d]; }
  const std::string& TailPart(size_t s) const { return sources_[s].tail; }
  const std::string& NamePart(size_t s) const { return sources_[s].name; }

 private:
  struct Source {
    std::string clean;  // the source text cleaned up, as the entry starts
    std::string tail;   // the preserved parent folders, separators around them
    std::string name;   // the file name, empty for a folder row
  };
  std::vector<Source> sources_;
  std::vector<std::string> roots_;
  char sep_ = kSep;
};

// The write test of a destination: true when a folder can be created (and is then removed) in
// `folder`, a path ending in the separator. The probe names are folder + "temp000" + 0, 1, ...;
// a name taken by anything (folder, file or link) is passed over. Never throws.
bool IsFolderWritable(const std::string& folder);

}  // namespace pellaro
