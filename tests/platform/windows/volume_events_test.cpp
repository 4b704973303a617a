// Volume arrival and removal from the system's device-change messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <dbt.h>

#include "platform/windows/drive_provider.h"

using namespace pellaro;
using namespace pellaro::win;

namespace {

// The size is set to the full structure so the length check passes. Bit 0 of the unit mask is A,
// so 1u << 4 names E.
DEV_BROADCAST_VOLUME Volume(DWORD unitMask) {
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = unitMask;
  return volume;
}

// The message's parameter carries a pointer to the broadcast, passed here as an integer.
std::intptr_t Param(const void* data) { return reinterpret_cast<std::intptr_t>(data); }

}  // namespace

TEST(VolumeChangesFromDeviceMessage, AnnouncesEachLetterOfACompletedArrivalOrRemoval) {
  using Changes = std::vector<VolumeChange>;
  const auto e = Volume(1u << 4);
  const auto ef = Volume((1u << 4) | (1u << 5));
  EXPECT_EQ(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, Param(&e)),
            (Changes{{VolumeEvent::Arrived, "E:\\"}}));
  // One change is made per set bit, lowest letter first: mask bits 4 and 5 give E then F.
  EXPECT_EQ(VolumeChangesFromDeviceMessage(DBT_DEVICEREMOVECOMPLETE, Param(&ef)),
            (Changes{{VolumeEvent::Removed, "E:\\"}, {VolumeEvent::Removed, "F:\\"}}));
}

TEST(VolumeChangesFromDeviceMessage, IgnoresOtherEventsDevicesAndDamagedData) {
  const auto e = Volume(1u << 4);
  // A valid volume still yields nothing for any event other than a completed arrival or removal.
  for (WPARAM event : {static_cast<WPARAM>(DBT_DEVICEQUERYREMOVE), static_cast<WPARAM>(DBT_DEVICEREMOVEPENDING),
                       static_cast<WPARAM>(DBT_DEVNODES_CHANGED), static_cast<WPARAM>(DBT_CONFIGCHANGED)}) {
    EXPECT_TRUE(VolumeChangesFromDeviceMessage(event, Param(&e)).empty()) << event;
  }
  DEV_BROADCAST_HDR port{};
  port.dbch_size = sizeof port;
  port.dbch_devicetype = DBT_DEVTYP_PORT;
  // A header of another device type is ignored.
  EXPECT_TRUE(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, Param(&port)).empty());
  // A null parameter yields no changes.
  EXPECT_TRUE(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, 0).empty());
  auto shortVolume = Volume(1u << 4);
  // The claimed size is checked against the volume structure before the mask is read.
  shortVolume.dbcv_size = sizeof(DEV_BROADCAST_HDR);  // claims to be a volume, too short to hold one
  EXPECT_TRUE(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, Param(&shortVolume)).empty());
  const auto none = Volume(0);
  // An empty mask names no letter.
  EXPECT_TRUE(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, Param(&none)).empty());
}

TEST(WindowsDriveProvider, AnnouncesChangesToItsListenerInOrder) {
  WindowsDriveProvider provider;
  std::vector<std::string> heard;
  provider.SetListener([&](VolumeEvent event, const std::string& root) {
    heard.push_back((event == VolumeEvent::Arrived ? "+" : "-") + root);
  });
  const auto ef = Volume((1u << 4) | (1u << 5));
  // Announce passes the changes to the listener in list order.
  provider.Announce(VolumeChangesFromDeviceMessage(DBT_DEVICEARRIVAL, Param(&ef)));
  // Announce also takes changes built by hand.
  provider.Announce({{VolumeEvent::Removed, "E:\\"}});
  EXPECT_EQ(heard, (std::vector<std::string>{"+E:\\", "+F:\\", "-E:\\"}));
}
