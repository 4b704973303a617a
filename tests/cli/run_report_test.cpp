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
                       {"/m/E/", "E", 2, 20, 0, 0.75, true, false, true}});
  EXPECT_EQ(out.str(),
            "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system\r\n"
            "/m/A/,STICK A,3,4096,0,0,1.250,ok,,,,\r\n"
            "/m/B/,,3,10,2,0,0.500,failed,,,,\r\n"
            "/m/C/,C,1,10,0,0,0.250,stopped,,,,\r\n"
            "/m/D/,D,1,10,1,0,0.250,failed,,,,\r\n"
            "/m/E/,E,2,20,0,0,0.750,Verified,,,,\r\n");
}

TEST(RunReport, IdentityColumnsNameTheStickAndLeaveUnknownFactsEmpty) {
  DriveReportRow full{"E:\\", "SALES", 2, 100, 0, 1.0, true, false};
  full.port = "Hub 2 \xC2\xB7 Port 3";
  full.serial = "4C530001230512116584";
  full.capacity = 30765219840ull;
  full.fileSystem = "FAT32";
  full.unchanged = 7;
  DriveReportRow odd{"/m/B/", "B", 2, 0, 2, 0.5, false, false};
  odd.port = "pci-0000:00:14.0,usb";  // a location shown as the system gave it, quoted for its comma
  odd.capacity = 0;                    // a known zero is not an unknown
  std::ostringstream out;
  WriteRunReport(out, {full, odd});
  EXPECT_EQ(out.str(),
            "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system\r\n"
            "E:\\,SALES,2,100,0,7,1.000,ok,Hub 2 \xC2\xB7 Port 3,4C530001230512116584,30765219840,FAT32\r\n"
            "/m/B/,B,2,0,2,0,0.500,failed,\"pci-0000:00:14.0,usb\",,0,\r\n");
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
