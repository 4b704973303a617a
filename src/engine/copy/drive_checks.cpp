// Checks before anything is written to a drive.
#include "engine/copy/drive_checks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/path_text.h"
#include "engine/copy/copy_plan.h"
#include "engine/copy/copy_run.h"
#include "platform/folder_walk.h"

namespace fs = std::filesystem;

namespace pellaro {

namespace {

// One row of kTypes: the lowercased type names one filesystem goes by, and its rules in field
// order (name, largest file, Windows names, longest name, longest path). SameModificationTime
// takes kTypes[0] to be the FAT row, so that row must stay first.
struct TypeRow {
  const char* types;  // the system's names for one filesystem, space separated
  FilesystemRules rules;
};

// Linux names (statfs/udisks2) and Windows names (GetVolumeInformationW) side by side.
const TypeRow kTypes[] = {
    {"vfat msdos fat fat32 fat16 fat12", {"FAT32", (std::uint64_t{4} << 30) - 1, true, 255, 255}},
    {"exfat", {"exFAT", 0, true, 255, 255}},
    {"ntfs ntfs3 fuseblk", {"NTFS", 0, true, 255, 32000}},
    {"refs", {"ReFS", 0, true, 255, 32000}},
};

// The cast to unsigned char keeps the bytes of multibyte UTF-8 characters, which are negative as
// plain char on many platforms, out of the range where std::tolower is undefined.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whole-word match against a space-separated list. "fat" is found in "vfat msdos fat" but not in
// "exfat": there the only word runs from 0 to 5, compares unequal, and start becomes 6, past the
// size.
bool HasWord(const std::string& words, const std::string& word) {
  std::size_t start = 0;
  while (start <= words.size()) {
    // The last word has no space after it, so find gives npos; clamping to the size makes that
    // word end at the string's end.
    const std::size_t end = std::min(words.find(' ', start), words.size());
    if (words.compare(start, end - start, word) == 0 && end - start == word.size()) return true;
    start = end + 1;
  }
  return false;
}

// Why Windows-style filesystems refuse a name; empty when they take it.
std::string WindowsNameProblem(const std::string& name) {
  // The first control character (below 32) or listed character rejects the name. The text is built
  // into "the name X has a character that FAT32 does not allow".
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos) return "has a character";
  }
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return "ends in a dot or a space";
  // Device names stay reserved with any extension: "con.txt" too.
  std::string stem = Lower(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The stem is the text before the first dot, lowercased, with trailing spaces trimmed. "Con
  // .TXT" gives "con" and is reserved; "console.txt" gives "console" and passes.
  static const char* const kReserved[] = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "com5",
                                          "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4",
                                          "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};
  for (const char* r : kReserved) {
    if (stem == r) return "is a reserved name";
  }
  // The empty result means the name is accepted; the caller tests for empty.
  return {};
}

// Counts UTF-16 code units. Continuation bytes (10xxxxxx) add nothing, each lead byte adds one,
// and four-byte leads (0xF0 and up) add two, for a surrogate pair. "a€😀" is 1 + 3 + 4 bytes and
// counts 1 + 1 + 2 = 4. The input is not checked for well-formed UTF-8.
std::size_t Utf16Length(const std::string& utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto u = static_cast<unsigned char>(utf8[i]);
    if ((u & 0xC0) == 0x80) continue;
    n += u >= 0xF0 ? 2 : 1;  // four-byte characters take two UTF-16 units
  }
  return n;
}

}  // namespace

// The first row holding the lowercased type wins, so "FUSEBLK" gets the NTFS rules. An unknown
// type keeps its own text as the name, with every limit 0 and no Windows names, which leaves only
// the free-space check.
FilesystemRules RulesOf(const std::string& type) {
  const std::string t = Lower(type);
  for (const TypeRow& row : kTypes) {
    if (HasWord(row.types, t)) return row.rules;
  }
  return FilesystemRules{type, 0, false, 0, 0};
}

// Without a match, the resolution stays at the 2 s default. exFAT matches only by equality, not
// through HasWord.
bool SameModificationTime(const std::string& type, std::chrono::nanoseconds copyMinusSource) {
  using std::chrono::nanoseconds;
  const std::string t = Lower(type);
  const bool fat = HasWord(kTypes[0].types, t);
  nanoseconds resolution = std::chrono::seconds(2);
  if (fat) {
    resolution = std::chrono::seconds(2);
  } else if (t == "exfat") {
    resolution = std::chrono::milliseconds(10);
  } else if (HasWord("ntfs ntfs3 fuseblk refs", t)) {
    resolution = nanoseconds(100);
  } else if (HasWord("ext4 ext3 ext2 btrfs xfs tmpfs f2fs", t)) {
    resolution = nanoseconds(0);
  }
  // Compares the absolute difference with the resolution. On ext4 and the others the resolution is
  // 0, so only an exact match passes.
  const auto within = [&](nanoseconds d) { return (d < nanoseconds(0) ? -d : d) <= resolution; };
  if (within(copyMinusSource)) return true;
  const nanoseconds hour = std::chrono::hours(1);
  // The hour shift applies only to FAT. A difference of 3601 s leaves 1 s after the hour is taken
  // off and passes; 3603 s leaves 3 s and fails.
  return fat && (within(copyMinusSource - hour) || within(copyMinusSource + hour));
}

// The scale grows by 1000 while the quotient is still 1000 or more, capped at EB. 1,950,000,000
// stops at scale 1e9 (GB); tenths = 1,950,000,000 / 1e8 = 19, giving "1.9 GB". The largest uint64
// gives "18.4 EB".
std::string ShortBytes(std::uint64_t bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
  int unit = 0;
  std::uint64_t scale = 1;
  while (unit < 6 && bytes / scale >= 1000) {
    scale *= 1000;
    ++unit;
  }
  // Anything below 1000 is shown as whole bytes with no decimal: "999 B". 1000 already gives "1.0
  // kB".
  if (unit == 0) return std::to_string(bytes) + " B";
  // Whole tenths, rounded down: "has 1.9 GB free" must never claim more than there is.
  const std::uint64_t tenths = bytes / (scale / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + kUnits[unit];
}

// Every problem found is collected, so one file can give a size reason, a name reason and a path
// reason.
std::vector<std::string> CheckDriveBeforeWriting(const FilesystemFacts& facts, const std::vector<PlannedFile>& files,
                                                 char sep) {
  std::vector<std::string> reasons;
  const FilesystemRules rules = RulesOf(facts.type);

  // When free space is unknown, only the per-file rules are checked.
  if (facts.freeKnown) {
    // Followed file by file, in the run's order: each copy takes its size at once; a replaced
    // file frees its old size only when its publish group has taken the names.
    std::uint64_t used = 0;
    std::uint64_t peak = 0;
    std::uint64_t pendingFree = 0;
    std::uint64_t groupBytes = 0;
    std::size_t groupFiles = 0;
    for (const PlannedFile& f : files) {
      used += f.size;
      peak = std::max(peak, used);
      pendingFree += f.replacedSize;
      groupBytes += f.size;
      // Example: two 3 GB files, each replacing 3 GB, in one group: used reaches 6 GB, so the peak
      // is 6 GB though the net change is zero. If a group closed after each file, used would drop
      // to 0 between them and the peak would be 3 GB.
      if (++groupFiles >= kPublishGroupFiles || groupBytes >= kPublishGroupBytes) {
        // More can be freed than is counted as used. min keeps the unsigned subtraction at 0
        // instead of wrapping. A last group that never closes frees nothing, but its peak is
        // already recorded.
        used -= std::min(used, pendingFree);
        pendingFree = groupBytes = groupFiles = 0;
      }
    }
    if (peak > facts.freeBytes) {
      reasons.push_back("needs " + ShortBytes(peak) + ", has " + ShortBytes(facts.freeBytes) + " free");
    }
  }
  for (const PlannedFile& f : files) {
    const std::size_t cut = f.relative.rfind(sep);
    const std::string name = cut == std::string::npos ? f.relative : f.relative.substr(cut + 1);
    // Strictly larger: for FAT32, 4 GiB − 1 bytes passes and exactly 4 GiB fails.
    if (rules.maxFileSize > 0 && f.size > rules.maxFileSize) {
      reasons.push_back(name + " is larger than " + rules.name + " allows");
    }
    // Splits the path at each sep. Empty parts, from a leading, doubled or trailing separator, are
    // skipped. Only the first bad part of a path is reported; the path-length check below still
    // runs.
    if (rules.windowsNames) {
      // Every folder on the way is a name as well.
      std::size_t start = 0;
      while (start < f.relative.size()) {
        const std::size_t end = std::min(f.relative.find(sep, start), f.relative.size());
        const std::string part = f.relative.substr(start, end - start);
        if (!part.empty()) {
          if (const std::string problem = WindowsNameProblem(part); !problem.empty()) {
            reasons.push_back("the name " + part + " " + problem + " that " + rules.name + " does not allow");
            break;
          }
          if (rules.maxNameBytes > 0 && Utf16Length(part) > rules.maxNameBytes) {
            reasons.push_back("the name " + part + " is longer than " + rules.name + " allows");
            break;
          }
        }
        start = end + 1;
      }
    }
    // The whole relative path is counted in UTF-16 units, separators included.
    if (rules.maxPathChars > 0 && Utf16Length(f.relative) > rules.maxPathChars) {
      reasons.push_back("the path " + f.relative + " is longer than " + rules.name + " allows");
    }
  }
  return reasons;
}

std::vector<PlannedFile> PlannedFilesOf(const std::vector<std::string>& sources, const std::string& root, double depth,
                                        char sep) {
  std::vector<PlannedFile> out;
  // symlink_status does not follow a link at the destination, so a link, a folder or any error
  // counts as nothing replaced.
  auto existing = [](const std::string& path) -> std::uint64_t {
    std::error_code ec;
    const auto st = fs::symlink_status(PathOf(path), ec);
    if (ec || !fs::is_regular_file(st)) return 0;
    const auto size = fs::file_size(PathOf(path), ec);
    return ec ? 0 : size;
  };
  for (const std::string& text : sources) {
    const std::string source = FixDoubleBackslashes(text, sep);
    const std::string dest = DestinationOfPair(text, root, depth, sep);
    // The root is cut off only when dest starts with it; otherwise the whole destination serves as
    // the relative path.
    const std::string relative = dest.compare(0, root.size(), root) == 0 ? dest.substr(root.size()) : dest;
    std::error_code ec;
    if (!IsFolderRow(text, sep)) {
      // A file row whose size cannot be read is left out, so it counts toward neither the space
      // needed nor the name checks.
      const auto size = fs::file_size(PathOf(source), ec);
      if (!ec) out.push_back({relative, size, existing(dest)});
      continue;
    }
    // The files the run will copy, as the run's own walk finds them (links to files count: they
    // are copied as files); what it cannot copy is the run's to name.
    WalkFolderTree(source, sep, [&](WalkItem&& item) {
      // Folders and entries the walk reports a problem for are skipped; item.rel is added to both
      // the relative path and the destination.
      if (item.folder || !item.problem.empty()) return;
      out.push_back({relative + item.rel, item.size, existing(dest + item.rel)});
    });
  }
  return out;
}

}  // namespace pellaro
