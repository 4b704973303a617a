// Which drives a destination list shows and ticks, drive letters of unit masks, the drives
// "Eject All" prepares and its report, and the copy-run flag.
#include <gtest/gtest.h>

#include "engine/drives/copy_run_flag.h"
#include "engine/drives/drive_rows.h"
#include "engine/drives/eject_report.h"
#include "support/fake_drives.h"

using namespace pellaro;
using pellaro::test::Drive;

namespace {

std::vector<DriveInfo> Mixed() {
  return {
      Drive("A:\\", "FLOPPY"),                                  // never listed
      Drive("B:\\", "B"),                                       // removable and ready: listed
      Drive("C:\\", "SYSTEM", DriveKind::Fixed),
      Drive("D:\\", "", DriveKind::Optical),
      Drive("E:\\", "STICK"),
      Drive("F:\\", "", DriveKind::Removable, false),           // card reader without a card
      Drive("G:\\", "", DriveKind::Optical, false),             // empty optical drive
      Drive("E:\\", "STICK"),                                   // listed twice by the platform
      Drive("Z:\\", "SHARE", DriveKind::Network),
      Drive("/media/ann/NO LABEL/", ""),
  };
}

// Each row flattens to root, label and x or a dash, joined by bars, with a blank after every row.
// One string then shows both the rows and their order, and an empty list gives "".
std::string Texts(const std::vector<DestinationRow>& rows) {
  std::string out;
  for (const DestinationRow& r : rows) out += r.root + "|" + r.label + "|" + (r.ticked ? "x" : "-") + " ";
  return out;
}

}  // namespace

TEST(DestinationRowsTest, RemovableOnlyOrEveryReadyDrive) {
  EXPECT_EQ(Texts(DestinationRows(Mixed(), false)), "B:\\|B|x E:\\|STICK|x /media/ann/NO LABEL/||x ");
  EXPECT_EQ(Texts(DestinationRows(Mixed(), true)),
            "B:\\|B|x C:\\|SYSTEM|- D:\\||- E:\\|STICK|x Z:\\|SHARE|- /media/ann/NO LABEL/||x ");
  EXPECT_TRUE(DestinationRows({}, true).empty());
  EXPECT_TRUE(DestinationRows({Drive("C:\\", "", DriveKind::Fixed)}, false).empty());
  EXPECT_EQ(DestinationRows({Drive("a:\\", "")}, false).size(), 1u) << "only \"A:\\\" exactly is left out";
}

TEST(EjectReportTest, NameOfADriveInTheReport) {
  EXPECT_EQ(EjectReportName(Drive("E:\\", "STICK")), "E");
  EXPECT_EQ(EjectReportName(Drive("f:\\", "")), "F");
  EXPECT_EQ(EjectReportName(Drive("/media/ann/STICK/", "Sales Team")), "Sales Team");
  EXPECT_EQ(EjectReportName(Drive("/media/ann/NO NAME/", "")), "NO NAME");
  EXPECT_EQ(EjectReportName(Drive("/", "")), "/");
}

// Only kEjectOk gives a line, each starting with CR LF, in the order given. Busy, open-failed and
// close-failed outcomes say nothing, so a report with no success is empty.
TEST(EjectReportTest, OneLinePerPreparedDriveEachAfterALineBreak) {
  const std::vector<EjectOutcome> outcomes = {{Drive("E:\\", "A"), kEjectOk},
                                              {Drive("G:\\", "B"), kEjectBusy},
                                              {Drive("F:\\", "C"), kEjectOk},
                                              {Drive("H:\\", "D"), kEjectOpenFailed},
                                              {Drive("I:\\", "E"), kEjectCloseFailed}};
  EXPECT_EQ(EjectReport(outcomes), "\r\nDrive E can safely be removed.\r\nDrive F can safely be removed.");
  EXPECT_EQ(EjectReport({{Drive("/media/x/", "Sales"), kEjectOk}}), "\r\nDrive Sales can safely be removed.");
  EXPECT_EQ(EjectReport({{Drive("E:\\", "A"), kEjectBusy}}), "");
  EXPECT_EQ(EjectReport({}), "");
}

TEST(EjectReportTest, OnlyReadyRemovableDrivesAreEjected) {
  std::vector<std::string> roots;
  for (const DriveInfo& d : DrivesToEject(Mixed(), "")) roots.push_back(d.root);
  // A:\ is a removable drive like any other here; optical, fixed, network and not ready are not.
  EXPECT_EQ(roots, (std::vector<std::string>{"A:\\", "B:\\", "E:\\", "/media/ann/NO LABEL/"}));
  EXPECT_EQ(DrivesToEject(Mixed(), "B:\\").size(), 1u);
  EXPECT_EQ(DrivesToEject(Mixed(), "NO LABEL").size(), 1u);
  EXPECT_TRUE(DrivesToEject(Mixed(), "C:\\").empty());
}

// Scopes nest. When the inner scope ends, the flag stays on while the outer one lives, and it goes
// off only when the last scope ends.
TEST(CopyRunFlagTest, ActiveWhileAnyRunHoldsAScope) {
  EXPECT_FALSE(IsCopyRunActive());
  {
    CopyRunScope a;
    EXPECT_TRUE(IsCopyRunActive());
    {
      CopyRunScope b;
      EXPECT_TRUE(IsCopyRunActive());
    }
    EXPECT_TRUE(IsCopyRunActive());
  }
  EXPECT_FALSE(IsCopyRunActive());
}
