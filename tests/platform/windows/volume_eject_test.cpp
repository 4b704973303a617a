// Ejection on Windows: the order of the volume requests, the lock retries and the result codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/windows/volume_eject.h"
#include "platform/windows/wide_text.h"
#include "support/windows_test_support.h"

using namespace pellaro;
using namespace pellaro::win;
using pellaro::test::RunningUnderWine;
using pellaro::test::WineDrivesMapped;

namespace {

// A volume whose answers the test sets; it writes down every call.
class FakeVolume final : public VolumeControl {
 public:
  UINT type = DRIVE_REMOVABLE;
  bool opens = true;
  // Send tests the value before lowering it, so with 2 the first two locks return false (2, then
  // 1) and the third returns true (0).
  int lockFailures = 0;  // attempts refused before the lock is granted
  bool dismounts = true;
  bool allowsRemoval = true;
  bool closes = true;
  // Cases compare this log whole, so the order and the count of requests both matter.
  std::vector<std::string> calls;

  UINT DriveType(const std::wstring& root) override {
    calls.push_back("type " + Narrow(root));
    return type;
  }
  HANDLE Open(const std::wstring& device, DWORD access) override {
    // The access is logged as rw, r or ?, so the cases can show that an optical drive is opened
    // for reading only.
    calls.push_back("open " + Narrow(device) + (access == (GENERIC_READ | GENERIC_WRITE) ? " rw"
                                                : access == GENERIC_READ                 ? " r"
                                                                                         : " ?"));
    return opens ? kHandle : INVALID_HANDLE_VALUE;
  }
  bool Send(HANDLE volume, DWORD code) override {
    // Every request must go to the handle that Open returned.
    EXPECT_EQ(volume, kHandle);
    switch (code) {
      case kLockVolume:
        calls.push_back("lock");
        return lockFailures-- <= 0;
      case kDismountVolume: calls.push_back("dismount"); return dismounts;
      case kAllowMediaRemoval: calls.push_back("allow removal"); return allowsRemoval;
      // Eject always fails here, yet the idle stick still expects kEjectOk, so the result does not
      // depend on the eject request's answer.
      case kEjectMedia: calls.push_back("eject"); return false;  // a stick has no medium to eject
      // An unexpected code is logged rather than dropped, so it makes the calls comparison fail.
      default: calls.push_back("unknown request"); return false;
    }
  }
  bool Close(HANDLE volume) override {
    EXPECT_EQ(volume, kHandle);
    calls.push_back("close");
    return closes;
  }
  // Nothing sleeps: the wait is only logged, so the ten lock retries cost no time.
  void Wait(DWORD milliseconds) override { calls.push_back("wait " + std::to_string(milliseconds)); }

  // A fixed value distinct from INVALID_HANDLE_VALUE. Send and Close check that they receive it.
  static inline const HANDLE kHandle = reinterpret_cast<HANDLE>(0x1234);
};

// For example, Repeat({"lock", "wait 300"}, 2) gives lock, wait 300, lock, wait 300.
std::vector<std::string> Repeat(const std::vector<std::string>& calls, int times) {
  std::vector<std::string> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), calls.begin(), calls.end());
  return all;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

TEST(EjectRemovableVolume, FollowsLockDismountAllowRemovalEject) {
  using Calls = std::vector<std::string>;
  // A removable case starts with the type query and then a read-write open of the device path
  // \\.\E:.
  const Calls start = {"type E:\\", "open \\\\.\\E: rw"};
  const Calls prepared = {"dismount", "allow removal", "eject", "close"};
  struct Case {
    const char* name;
    void (*setUp)(FakeVolume&);
    int result;
    Calls calls;
  };
  // The cases set these rules. Up to ten lock attempts are made, with a 300 ms wait after each
  // refusal. Nine refusals still succeed, and ten give kEjectBusy with only a close after them. A
  // failed dismount is busy. A refused removal still succeeds but asks no eject. A failed close
  // turns any result into kEjectCloseFailed. A failed open closes nothing. A type other than
  // removable or optical stops after the type query.
  const Case cases[] = {
      {"idle stick", [](FakeVolume&) {}, kEjectOk, Join({start, {"lock"}, prepared})},
      {"optical drive opened for reading", [](FakeVolume& v) { v.type = DRIVE_CDROM; }, kEjectOk,
       Join({{"type E:\\", "open \\\\.\\E: r", "lock"}, prepared})},
      {"fixed disk", [](FakeVolume& v) { v.type = DRIVE_FIXED; }, kEjectNotRemovable, {"type E:\\"}},
      {"network drive", [](FakeVolume& v) { v.type = DRIVE_REMOTE; }, kEjectNotRemovable, {"type E:\\"}},
      {"no such drive", [](FakeVolume& v) { v.type = DRIVE_NO_ROOT_DIR; }, kEjectNotRemovable, {"type E:\\"}},
      {"cannot open", [](FakeVolume& v) { v.opens = false; }, kEjectOpenFailed, start},
      {"busy twice, then locked", [](FakeVolume& v) { v.lockFailures = 2; }, kEjectOk,
       Join({start, Repeat({"lock", "wait 300"}, 2), {"lock"}, prepared})},
      {"locked at the tenth attempt", [](FakeVolume& v) { v.lockFailures = 9; }, kEjectOk,
       Join({start, Repeat({"lock", "wait 300"}, 9), {"lock"}, prepared})},
      {"in use throughout: ten attempts, a wait after each", [](FakeVolume& v) { v.lockFailures = 10; },
       kEjectBusy, Join({start, Repeat({"lock", "wait 300"}, 10), {"close"}})},
      {"will not dismount", [](FakeVolume& v) { v.dismounts = false; }, kEjectBusy,
       Join({start, {"lock", "dismount", "close"}})},
      {"removal not allowed: still safe, no eject asked", [](FakeVolume& v) { v.allowsRemoval = false; },
       kEjectOk, Join({start, {"lock", "dismount", "allow removal", "close"}})},
      {"handle will not close after success", [](FakeVolume& v) { v.closes = false; }, kEjectCloseFailed,
       Join({start, {"lock"}, prepared})},
      {"handle will not close after a busy lock",
       [](FakeVolume& v) {
         // Both failures at once: the close failure's code is the one returned, not kEjectBusy.
         v.closes = false;
         v.lockFailures = 10;
       },
       kEjectCloseFailed, Join({start, Repeat({"lock", "wait 300"}, 10), {"close"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVolume volume;
    c.setUp(volume);
    // The drive is given as a bare letter; the fake's log shows the root as E:\.
    EXPECT_EQ(EjectRemovableVolume("E", volume), c.result);
    EXPECT_EQ(volume.calls, c.calls);
  }
}

TEST(EjectRemovableVolume, TakesTheFirstCharacterUpperCased) {
  const std::pair<const char*, const char*> cases[] = {
      {"e", "type E:\\"}, {"F:\\", "type F:\\"}, {"gHi", "type G:\\"}, {"Z", "type Z:\\"}};
  for (const auto& [text, firstCall] : cases) {
    FakeVolume volume;
    // A fixed drive stops right after the type query, so the first call is the only one logged.
    volume.type = DRIVE_FIXED;
    EXPECT_EQ(EjectRemovableVolume(text, volume), kEjectNotRemovable);
    EXPECT_EQ(volume.calls, std::vector<std::string>{firstCall}) << text;
  }
  // No letter names no drive: nothing is asked of the system.
  for (const char* text : {"", "1", ":\\", "\xC3\x89"}) {
    // None of these starts with an ASCII letter.
    FakeVolume volume;
    EXPECT_EQ(EjectRemovableVolume(text, volume), kEjectNotRemovable) << text;
    // Not even the type query is made.
    EXPECT_TRUE(volume.calls.empty()) << text;
  }
}

TEST(EjectRemovableVolume, LeavesFixedAndAbsentDrivesAlone) {
  // This overload goes to the real system, with no fake.
  EXPECT_EQ(EjectRemovableVolume("C"), kEjectNotRemovable);
  const DWORD present = GetLogicalDrives();
  // Only the first letter from Z down to D that is absent from the mask is checked. If every one
  // of them is present, nothing more is checked.
  for (char letter = 'Z'; letter > 'C'; --letter) {
    // Bit 0 of the mask is A, so E is tested with bit 4.
    if (present & (1u << (letter - 'A'))) continue;
    EXPECT_EQ(EjectRemovableVolume(std::string(1, letter)), kEjectNotRemovable) << letter;
    break;
  }
}

// Wine grants the volume lock without checking (a stub) but cannot dismount a drive that is a
// folder: so a stick mapped by the harness gives 100 at once, where Windows gives 1 for an idle
// stick. This checks those answers, request by request.
TEST(EjectRemovableVolume, UnderWineAFolderDriveLocksButWillNotDismount) {
  if (!RunningUnderWine() || !WineDrivesMapped()) GTEST_SKIP() << "checks Wine's own answers";
  // Opened for reading and writing with sharing, as a removable drive is opened in the fake cases.
  const HANDLE volume = CreateFileW(L"\\\\.\\E:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SendVolumeRequest(volume, kLockVolume));
  // Wine grants the lock but refuses the dismount with ERROR_NOT_SUPPORTED, and that refusal is
  // what makes ejection report busy.
  EXPECT_FALSE(SendVolumeRequest(volume, kDismountVolume));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(CloseHandle(volume));

  // This matches the "will not dismount" fake case: the lock is granted and the dismount is
  // refused.
  EXPECT_EQ(EjectRemovableVolume("E"), kEjectBusy);
  EXPECT_EQ(EjectRemovableVolume("g"), kEjectBusy);  // optical, opened for reading
  // Under the mapped drives D: is fixed and N: is a network drive, so both stop after the type
  // query.
  EXPECT_EQ(EjectRemovableVolume("D"), kEjectNotRemovable);
  EXPECT_EQ(EjectRemovableVolume("N"), kEjectNotRemovable);
}
