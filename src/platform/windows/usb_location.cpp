// The location information Windows gives a USB device, read as numbers.
#include "platform/windows/usb_location.h"

namespace pellaro::win {

namespace {

// Takes `prefix` and the decimal number after it off the front of `text`.
bool TakeNumber(std::string_view& text, std::string_view prefix, int& value) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i];
    const char b = prefix[i];
    const char lowerA = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
    const char lowerB = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
    if (lowerA != lowerB) return false;
  }
  text.remove_prefix(prefix.size());
  size_t digits = 0;
  long long number = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    number = number * 10 + (text[digits] - '0');
    if (number > 0xFFFF) return false;  // more than a hub can count
    ++digits;
  }
  if (digits == 0 || number == 0) return false;
  value = static_cast<int>(number);
  text.remove_prefix(digits);
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n' ||
                           text.back() == '\0')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::optional<UsbLocation> ParseUsbLocation(std::string_view text) {
  text = Trimmed(text);
  UsbLocation location;
  if (!TakeNumber(text, "Port_#", location.port)) return std::nullopt;
  if (!TakeNumber(text, ".Hub_#", location.hub)) return std::nullopt;
  if (!text.empty()) return std::nullopt;
  return location;
}

}  // namespace pellaro::win
