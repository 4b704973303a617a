// Small path and text utilities that every subsystem uses.
#include "base/utilities.h"

namespace pellaro {

namespace {

std::string CollapsePairs(std::string_view text, char sep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep) ++i;  // the pair becomes one
  }
  return out;
}

}  // namespace

std::string FileNameOf(std::string_view path, char sep) {
  const auto pos = path.rfind(sep);
  if (pos == std::string_view::npos) return std::string(path);
  return std::string(path.substr(pos + 1));
}

std::string FixDoubleBackslashes(std::string_view path, char sep) {
  if (path.empty() || path.front() != sep) return CollapsePairs(path, sep);
  const auto k = path.find_first_not_of(sep);
  const std::string_view rest = k == std::string_view::npos ? std::string_view{} : path.substr(k);
  // Windows keeps a network prefix of exactly two; POSIX has none, so one leading '/'.
  const std::string prefix(sep == '\\' ? 2 : 1, sep);
  return prefix + CollapsePairs(rest, sep);
}

bool ListContainsText(const std::vector<std::string>& items, std::string_view text) {
  bool found = false;
  for (const auto& item : items) found = found || item == text;
  return found;
}

std::string ShortAppTitle(std::string_view productName) {
  std::string title(productName);
  do {
    const auto blank = title.rfind(' ');
    title = blank == std::string::npos ? std::string() : title.substr(0, blank);
  } while (title.size() > 40);
  return title;
}

}  // namespace pellaro
