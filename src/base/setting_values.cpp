// Conversions of stored setting texts.
#include "base/setting_values.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "base/error_trap.h"

namespace pellaro {

namespace {

// Strips white space as isspace sees it from both ends, so tabs and line ends around a stored
// value are ignored.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Length of the number at the start of s: sign, digits, one point, exponent; 0 when none.
size_t NumberPrefix(std::string_view s) {
  // Finds the longest prefix shaped like a number: "+.5" gives 3, "-." gives 0 because no digit
  // was seen, and "1e" gives 1 because an exponent counts only with at least one digit after it.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  return i;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  // The whole trimmed text must be the number: " 2.5 " parses, while "2.5x" and "" give nothing.
  const std::string_view t = Trim(text);
  const size_t n = NumberPrefix(t);
  if (n == 0 || n != t.size()) return std::nullopt;
  const double value = std::strtod(std::string(t).c_str(), nullptr);
  // Overflowing texts such as "1e999" count as not numbers.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

bool IsNumeric(std::string_view text) { return ParseNumber(text).has_value(); }

double SettingToNumber(std::string_view text) {
  if (auto v = ParseNumber(text)) return *v;
  throw AppError("Type mismatch");
}

bool SettingToBool(std::string_view text) {
  const std::string_view t = Trim(text);
  // Only the text is lowercased, so the words compared against must be written in lowercase;
  // "TRUE" matches "true".
  auto equalsNoCase = [&](std::string_view word) {
    if (t.size() != word.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(t[i])) != word[i]) return false;
    }
    return true;
  };
  if (equalsNoCase("true")) return true;
  if (equalsNoCase("false")) return false;
  // Numbers go through ParseNumber, so " 0 " is false and "-1" is true.
  if (auto v = ParseNumber(t)) return *v != 0.0;
  throw AppError("Type mismatch");
}

double LeadingNumber(std::string_view text) {
  // Only blanks and tabs are skipped here, not all the white space Trim removes. Trailing text is
  // ignored, so "1e5x" gives 100000 and "2e" gives 2.
  std::string_view t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  const size_t n = NumberPrefix(t);
  if (n == 0) return 0.0;
  const double value = std::strtod(std::string(t.substr(0, n)).c_str(), nullptr);
  // An overflow such as "1e999" reads as 0.
  return std::isfinite(value) ? value : 0.0;
}

std::string SettingText(bool value) { return value ? "True" : "False"; }
std::string SettingText(long long value) { return std::to_string(value); }

}  // namespace pellaro
