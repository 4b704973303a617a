// The sample files next to the program: the recorded list and its scrambling.
#include "engine/sources/sample_files.h"

#include "base/utilities.h"
#include "engine/sources/folder_scan.h"

namespace pellaro {

// For example, c = 200 and k = 100 give 300, less 255 is 45; UnscrambleText gives 45 - 100 = -55,
// plus 255 is 200 again. An empty key returns the text unchanged.
std::string ScrambleText(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  for (const char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    const int k = static_cast<unsigned char>(key[p]);
    p = (p + 1) % key.size();
    int s = c + k;
    // Subtracting 255 rather than 256 keeps every result from 1 to 255 when c and k are at least
    // 1, so no zero byte appears.
    if (s >= 256) s -= 255;
    out += static_cast<char>(s);
  }
  return out;
}

std::string UnscrambleText(std::string_view text, std::string_view key) {
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t p = 0;
  for (const char ch : text) {
    const int d = static_cast<unsigned char>(ch);
    const int k = static_cast<unsigned char>(key[p]);
    int s = d - k;
    // This mirrors the step above: a result of 0 or below was a sum that had reached 256.
    if (s <= 0) s += 255;
    out += static_cast<char>(s);
    p = (p + 1) % key.size();
  }
  return out;
}

std::string SampleFolder(const std::string& programFolder) { return programFolder + kSep + "Samples"; }

std::string RecordedSampleList(const std::string& programFolder) {
  std::string list;
  for (const std::string& name : ListFilesInFolder(SampleFolder(programFolder), "*.*")) {
    // Each entry ends in a bar and the last bar is dropped below, so two files give "A|B".
    list += SampleFolder(programFolder) + kSep + name + "|";
  }
  if (!list.empty()) list.pop_back();
  return list;
}

std::vector<std::string> SampleEntries(std::string_view recorded) {
  std::vector<std::string> entries;
  if (recorded.empty()) return entries;
  size_t start = 0;
  // "A|B" gives "A" and "B"; a trailing bar gives a final empty entry.
  for (size_t bar = recorded.find('|'); bar != std::string_view::npos; bar = recorded.find('|', start)) {
    entries.emplace_back(recorded.substr(start, bar - start));
    start = bar + 1;
  }
  entries.emplace_back(recorded.substr(start));
  return entries;
}

}  // namespace pellaro
