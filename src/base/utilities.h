// Small file and path utilities that every subsystem uses; plain C++, no Qt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pellaro {

// The separator of this platform's paths. Path helpers take it as a parameter so that the
// Windows spellings ("G:\\", "C:\\Docs\\") can be handled and tested on every platform.
inline constexpr char kSep = static_cast<char>(std::filesystem::path::preferred_separator);

// Windows attribute bits, also used on other platforms where they map (read-only, hidden); see
// platform/file_system.h.
enum Attribute : unsigned {
  kAttrNormal = 0,
  kAttrReadOnly = 1,
  kAttrHidden = 2,
  kAttrSystem = 4,
  kAttrDirectory = 16,
  kAttrArchive = 32,
  kAttrReparsePoint = 1024,
};

// The text after the last separator: all of it without one, empty when it ends in one.
std::string FileNameOf(std::string_view path, char sep = kSep);

// Collapses doubled separators in one left-to-right pass. A leading run of separators becomes
// exactly two on Windows (a network path); with '/' it becomes exactly one, since POSIX has no
// network prefix and "//" may mean something else to the system.
std::string FixDoubleBackslashes(std::string_view path, char sep = kSep);

// True when some text of the list equals the given one exactly; every item is visited.
bool ListContainsText(const std::vector<std::string>& items, std::string_view text);

// The short application title: the product name with its last word removed, then further
// words removed while it is longer than 40 characters.
std::string ShortAppTitle(std::string_view productName);

// Product strings.
inline constexpr std::string_view kProductName = "Pellaro Software";
inline constexpr std::string_view kCompanyName = "Tarvello";

}  // namespace pellaro
