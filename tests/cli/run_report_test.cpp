// The CSV run report.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/run_report.h"

using namespace pellaro::cli;

TEST(RunReport, WritesAHeaderAndOneRowPerDrive) {
  std::ostringstream out;
  WriteRunReport(out, {{"/m/A/", "STICK A", 3, 4096, 0, 1.25, true, false},
                       {"/m/B/", "", 3, 10, 2, 0.5, false, false},
                       {"/m/C/", "C", 1, 10, 0, 0.25, false, true},
                       {"/m/D/", "D", 1, 10, 1, 0.25, false, true},
                       {"/m/E/", "E", 2, 20, 0, 0.75, true, false, true, 7}});
  EXPECT_EQ(out.str(),
            "root,label,entries,bytes,failed entries,unchanged,seconds,result\r\n"
            "/m/A/,STICK A,3,4096,0,0,1.250,ok\r\n"
            "/m/B/,,3,10,2,0,0.500,failed\r\n"
            "/m/C/,C,1,10,0,0,0.250,stopped\r\n"
            "/m/D/,D,1,10,1,0,0.250,failed\r\n"
            "/m/E/,E,2,20,0,7,0.750,Verified\r\n");
}

TEST(RunReport, QuotesFieldsThatNeedIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {" padded ", "\" padded \""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CsvField(in), out) << in;
}
