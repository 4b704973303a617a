// The short name of the socket a drive is plugged into.
#include "engine/drives/port_name.h"

#include "platform/windows/usb_location.h"

namespace pellaro {

namespace {

constexpr const char* kDot = " \xC2\xB7 ";  // " · "

// "1-2.4.3" -> {1, 2, 4, 3}; empty unless it is a bus, a dash and dotted port numbers.
std::vector<int> ChainNumbers(const std::string& path) {
  std::vector<int> numbers;
  const size_t dash = path.find('-');
  if (dash == std::string::npos) return {};
  long long value = 0;
  size_t digits = 0;
  // The loop runs one past the end and reads a '.' there, so the last number is closed like the
  // others: "1-2.4.3" gives 1, 2, 4 and then 3 at the end.
  for (size_t i = 0; i <= path.size(); ++i) {
    const char c = i < path.size() ? path[i] : '.';
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // A number above 65535 rejects the whole path.
      if (value > 0xFFFF) return {};
      ++digits;
      continue;
    }
    // Only the first dash separates, and dots count only after it: "1.2-3" and "1-2-3" give empty.
    // Two separators in a row, or one at either end, give empty as well.
    const bool separator = i == dash || (c == '.' && i > dash);
    if (!separator || digits == 0) return {};
    numbers.push_back(static_cast<int>(value));
    value = 0;
    digits = 0;
  }
  return numbers.size() >= 2 ? numbers : std::vector<int>{};
}

}  // namespace

std::vector<int> PortNumbers(const std::string& portPath) {
  // The Windows form is tried first, giving hub then port.
  if (const auto location = win::ParseUsbLocation(portPath)) return {location->hub, location->port};
  return ChainNumbers(portPath);
}

std::string PortName(const std::string& portPath) {
  if (const auto location = win::ParseUsbLocation(portPath)) {
    return "Hub " + std::to_string(location->hub) + kDot + "Port " + std::to_string(location->port);
  }
  if (!ChainNumbers(portPath).empty()) {
    // The last '.' or '-' splits the hub's chain from the port. "1-2.4.3" splits at its last '.',
    // giving "Hub 1-2.4 · Port 3". "1-4" splits at the '-', giving "Bus 1 · Port 4".
    const size_t last = portPath.find_last_of(".-");
    const std::string port = portPath.substr(last + 1);
    if (portPath[last] == '-') return "Bus " + portPath.substr(0, last) + kDot + "Port " + port;
    return "Hub " + portPath.substr(0, last) + kDot + "Port " + port;
  }
  return portPath;
}

bool PortBefore(const std::string& a, const std::string& b) {
  // An empty path sorts after any other, and two empty paths are equal.
  if (a.empty() || b.empty()) return !a.empty() && b.empty();
  const std::vector<int> na = PortNumbers(a);
  const std::vector<int> nb = PortNumbers(b);
  // Paths that read as numbers come before those that do not.
  if (na.empty() != nb.empty()) return !na.empty();
  // Compared number by number, so {1, 9} comes before {1, 10} where the texts would not, and {1,
  // 2} comes before {1, 2, 4}.
  if (na != nb) return na < nb;
  // Equal numbers, or two paths without numbers, fall back to the text.
  return a < b;
}

std::string DriveIdentityText(const DriveInfo& drive) {
  std::string text = PortName(drive.portPath);
  if (!drive.serial.empty()) text += (text.empty() ? "serial " : ", serial ") + drive.serial;
  return text;
}

}  // namespace pellaro
