// The Windows location information of a USB device, read as hub and port numbers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/windows/usb_location.h"

using pellaro::win::ParseUsbLocation;

TEST(UsbLocationTest, HubAndPortOrNothing) {
  struct Case {
    std::string text;
    int hub;  // 0: not a USB location
    int port;
  };
  const Case cases[] = {
      {"Port_#0003.Hub_#0002", 2, 3},
      {"Port_#0001.Hub_#0001", 1, 1},
      {"Port_#0012.Hub_#0107", 107, 12},
      {"port_#0004.hub_#0005", 5, 4},            // as some drivers spell it
      {"  Port_#0003.Hub_#0002 \r\n", 2, 3},      // registry text with blanks around it
      {std::string("Port_#0003.Hub_#0002\0", 21), 2, 3},  // and its NUL
      {"Port_#3.Hub_#2", 2, 3},                   // without the leading zeros
      {"", 0, 0},
      {"USB Mass Storage Device", 0, 0},
      {"Bus Number 0, Target Id 0, LUN 0", 0, 0},
      {"0000.0014.0000.002.003.000.000.000.000", 0, 0},
      {"Port_#0003", 0, 0},
      {"Hub_#0002.Port_#0003", 0, 0},  // the other way round is not what the system writes
      {"Port_#0000.Hub_#0002", 0, 0},  // ports count from 1
      {"Port_#0003.Hub_#0000", 0, 0},
      {"Port_#.Hub_#0002", 0, 0},
      {"Port_#0003.Hub_#0002x", 0, 0},
      {"Port_#0003.Hub_#0002.Port_#0001", 0, 0},
      {"Port_#-003.Hub_#0002", 0, 0},
      {"Port_#99999999999999999999.Hub_#0002", 0, 0},  // no overflow into a small number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto location = ParseUsbLocation(c.text);
    if (c.hub == 0) {
      EXPECT_FALSE(location.has_value());
      continue;
    }
    ASSERT_TRUE(location.has_value());
    EXPECT_EQ(location->hub, c.hub);
    EXPECT_EQ(location->port, c.port);
  }
}
