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

// The write test of a destination: true when a folder can be created (and is then removed) in
// `folder`, a path ending in the separator. The probe names are folder + "temp000" + 0, 1, ...;
// a name taken by anything (folder, file or link) is passed over. Never throws.
bool IsFolderWritable(const std::string& folder);

}  // namespace pellaro
