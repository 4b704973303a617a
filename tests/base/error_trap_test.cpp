// The trapped procedure and the text of the application error box.
#include <gtest/gtest.h>

#include <vector>

#include "base/error_trap.h"

using namespace pellaro;

namespace {

// One call to the error sink: the error's text, the location tag of the trap and the step number
// it was trapped at.
struct Report {
  std::string description;
  std::string tag;
  int step;
};

class TrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every report in this fixture lands in reports. TearDown clears the sink so a later test does
    // not write into this fixture's vector after it is gone.
    SetErrorSink([this](const std::string& d, const std::string& t, int s) { reports.push_back({d, t, s}); });
  }
  void TearDown() override { SetErrorSink(nullptr); }
  std::vector<Report> reports;
};

// The text given here is what the sink receives as the description.
void Fail(const char* what) { throw AppError(what); }

// An untrapped helper: its failure belongs to whoever called it.
int UntrappedHelper() {
  // The throw leaves the helper, so the return is never reached.
  Fail("Subscript out of range");
  return 1;
}

}  // namespace

// The third argument of LocationTag selects a different project tag. The full message joins the
// description, the tag, "at line" with the step, and the request line.
TEST(ApplicationErrorMessage, HasTheExactLayout) {
  EXPECT_EQ(LocationTag("Form6", "Form_Load"), "in Kestrium2021/08/31.Form6.Form_Load ");
  EXPECT_EQ(LocationTag("AddFolder", "GetSubDirectories2016", kFolderScanProjectTag),
            "in WendrelTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
  EXPECT_EQ(ApplicationErrorMessage("File not found", LocationTag("Form6", "Form_Load"), 104),
            "File not found\r\nin Kestrium2021/08/31.Form6.Form_Load at line 104\r\r"
            "Please email screenshot of this message to " +
                std::string(kSupportEmail));
}

// Each Do catches its own failure and reports it with its own step, then the next step runs. Here
// steps 100 and 104 are reported, 102 and 106 run, and failures() counts both.
TEST_F(TrapTest, FirstStatementFailureReportsStep100AndTheProcedureGoesOn) {
  std::vector<int> ran;
  Trap trap("Form6", "Form_Load");
  trap.Do(100, [&] { Fail("File not found"); });
  trap.Do(102, [&] { ran.push_back(102); });
  trap.Do(104, [&] { Fail("Permission denied"); });
  trap.Do(106, [&] { ran.push_back(106); });

  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].description, "File not found");
  EXPECT_EQ(reports[0].tag, "in Kestrium2021/08/31.Form6.Form_Load ");
  EXPECT_EQ(reports[0].step, 100);
  EXPECT_EQ(reports[1].step, 104);
  EXPECT_EQ(ran, (std::vector<int>{102, 106}));
  EXPECT_EQ(trap.failures(), 2);
}

// A Test whose condition throws counts as true, so its block runs. A When whose condition throws
// counts as false, so its action is skipped. A plain true condition runs the action and reports
// nothing, which leaves only steps 100 and 106.
TEST_F(TrapTest, FailedBlockTestRunsTheBlockFailedOneLinerSkipsItsAction) {
  Trap trap("Form1", "Form_Load");
  bool blockRan = false;
  if (trap.Test(100, [&]() -> bool { throw AppError("Type mismatch"); })) {
    trap.Do(102, [&] { blockRan = true; });
  }
  bool actionRan = false;
  trap.When(106, [&]() -> bool { throw AppError("Type mismatch"); }, [&] { actionRan = true; });
  bool plainRan = false;
  trap.When(108, [] { return true; }, [&] { plainRan = true; });

  EXPECT_TRUE(blockRan);
  EXPECT_FALSE(actionRan);
  EXPECT_TRUE(plainRan);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].step, 100);
  EXPECT_EQ(reports[1].step, 106);
}

// The helper has no trap of its own, so its failure is reported under the calling trap's tag and
// step 112, and Value returns its fallback of -1.
TEST_F(TrapTest, UntrappedCalleeIsReportedUnderTheCallersTagAndStep) {
  Trap trap("Copy", "CorrelateListviews");
  const int value = trap.Value(112, -1, [] { return UntrappedHelper(); });
  EXPECT_EQ(value, -1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].tag, "in Kestrium2021/08/31.Copy.CorrelateListviews ");
  EXPECT_EQ(reports[0].step, 112);
  EXPECT_EQ(reports[0].description, "Subscript out of range");
}

// Traps are not limited to AppError: a standard exception reports its what() text, and a thrown
// int, which has no text, reports "Unknown error".
TEST_F(TrapTest, AnyExceptionIsTrapped) {
  Trap trap("Form4", "CopyFiles");
  trap.Do(100, [] { throw std::out_of_range("Subscript out of range"); });
  trap.Do(102, [] { throw 42; });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].description, "Subscript out of range");
  EXPECT_EQ(reports[1].description, "Unknown error");
}
