// Paths are UTF-8 texts throughout the program; these convert to and from std::filesystem.
#pragma once

#include <filesystem>
#include <string>

namespace pellaro {

inline std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string TextOf(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace pellaro
