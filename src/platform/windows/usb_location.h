// The location information Windows gives a USB device ("Port_#0003.Hub_#0002"), read as
// numbers. Plain string work, built on every system so that its table test runs anywhere.
#pragma once

#include <optional>
#include <string_view>

namespace pellaro::win {

struct UsbLocation {
  int hub = 0;   // the hub's number as the system counts hubs (root hubs included)
  int port = 0;  // the socket on that hub, from 1
};

// "Port_#0003.Hub_#0002" -> hub 2, port 3. Blanks around it are allowed; any other text (a
// bus/target/LUN triple, a device name, zero numbers) is not a USB location and gives nothing.
std::optional<UsbLocation> ParseUsbLocation(std::string_view text);

}  // namespace pellaro::win
