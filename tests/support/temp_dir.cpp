// A private folder for one test, removed at the end.
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace pellaro::test {

namespace {

// Paths are UTF-8 texts in the program; on Windows string() would give the ANSI code page.
std::string Utf8(const fs::path& p) {
  // char8_t to char copies each byte unchanged, so the result keeps the UTF-8 encoding.
  const std::u8string text = p.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

}  // namespace

// create_directory returns false for a name that already exists, so the loop draws new random
// names until it makes a folder no one else has.
TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    const fs::path p = fs::temp_directory_path() / ("pellaro-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = Utf8(p);
      break;
    }
  }
}

// Write permission is added to every entry first so remove_all can delete read-only leftovers;
// errors are collected in `ec` and otherwise ignored.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files or folders behind.
  const fs::path root = FromUtf8(path_);
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root, ec);
}

std::string TempDir::operator/(const std::string& relative) const {
  // make_preferred turns each '/' into '\' on Windows and changes nothing elsewhere.
  return Utf8((FromUtf8(path_) / FromUtf8(relative)).make_preferred());
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  const fs::path p = (FromUtf8(path_) / FromUtf8(relative)).make_preferred();
  fs::create_directories(p.parent_path());
  // Binary mode writes the bytes unchanged, with no line-ending translation; the parent folders
  // are made just before.
  std::ofstream out(p, std::ios::binary);
  out << content;
  return Utf8(p);
}

std::string TempDir::MakeDir(const std::string& relative) const {
  const fs::path p = (FromUtf8(path_) / FromUtf8(relative)).make_preferred();
  // Existing folders are accepted, so MakeDir can be called again for the same path.
  fs::create_directories(p);
  return Utf8(p);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FromUtf8(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string RandomBytes(std::size_t n) {
  // The fixed seed makes every call give the same bytes; each byte is the low 8 bits of one 32-bit
  // draw.
  std::mt19937 gen(42);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> out;
  // Only the folder itself is searched, not its subfolders; any name ending in .part counts.
  for (const auto& e : fs::directory_iterator(FromUtf8(folder))) {
    const std::string name = Utf8(e.path().filename());
    if (name.ends_with(".part")) out.push_back(name);
  }
  return out;
}

std::string Native(std::string path) {
  for (char& c : path) {
    // On Linux the preferred separator is '/', so the text comes back unchanged.
    if (c == '/') c = static_cast<char>(fs::path::preferred_separator);
  }
  return path;
}

std::string ExamplePaths(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '/') {
      out += text[i];
    } else if (i == 0 || text[i - 1] == ' ') {
      out += "C:\\";
    } else {
      out += '\\';
    }
  }
  return out;
#else
  return text;
#endif
}

}  // namespace pellaro::test
