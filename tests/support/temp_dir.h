// A private folder for one test, removed at the end, with helpers to build file fixtures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pellaro::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + separator + relative, every '/' in relative made the platform's separator
  std::string operator/(const std::string& relative) const;

  // Writes a file (creating its folders) and returns its full path.
  std::string Write(const std::string& relative, const std::string& content) const;
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// `n` bytes of the same pseudo-random content on every call.
std::string RandomBytes(std::size_t n);
// The copy routine's temporary files (hidden names ending in .part) left in a folder.
std::vector<std::string> Leftovers(const std::string& folder);

// A path written with '/' as the platform spells it: '\' on Windows, unchanged elsewhere.
std::string Native(std::string path);

// Example absolute paths written as on Linux, alone or in a line of text ("/data/a.txt will be
// copied to /media/G/a.txt"), as the platform spells them: on Windows on drive C: ("C:\data\a.txt"),
// since a path that starts with one '\' is a network path there.
std::string ExamplePaths(const std::string& text);

}  // namespace pellaro::test
