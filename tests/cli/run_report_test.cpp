// The CSV run report.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/run_report.h"

using namespace pellaro::cli;

// The expected rows fix how results are named: the seventh value gives ok, the eighth gives
// stopped unless entries failed, any failed entry gives failed, and the ninth value turns ok into
// Verified. Seconds take three decimals, lines end in CR LF, and unset identity columns stay
// empty.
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
  // Sets every identity column and an unchanged count of 7, which lands in the sixth column.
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

// A field is quoted when it holds a comma, a quote, a line break or an outer space; inner quotes
// are doubled, and an empty field stays unquoted.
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

// What the writer wrote comes back: roots, results and serials, quoted fields included.
TEST(RunReport, ReadsBackWhatItWrote) {
  // A root with a comma and quotes, a label with CR LF and a padded serial all have to survive
  // quoting and come back as written.
  DriveReportRow odd{"/m/a,\"b\"/", "two\r\nlines", 1, 10, 1, 0.5, false, false};
  odd.serial = " 4C53 ";
  odd.port = "pci-0000:00:14.0,usb";
  std::vector<DriveReportRow> rows = {{"/m/A/", "A", 3, 4096, 0, 1.25, true, false, true},
                                      {"E:\\", "", 3, 10, 2, 0.5, false, false},
                                      {"/m/C/", "C", 1, 10, 0, 0.25, false, true},
                                      {"/m/D/", "D", 1, 10, 0, 0.25, true, false},
                                      odd};
  std::stringstream text;
  WriteRunReport(text, rows);
  const std::vector<ReportedDrive> read = ReadRunReport(text);
  ASSERT_EQ(read.size(), rows.size());
  // Row 0 carries the ninth value, so it reads Verified; the two rows with failed entries read
  // failed.
  const char* results[] = {"Verified", "failed", "stopped", "ok", "failed"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(read[i].root, rows[i].root) << i;
    EXPECT_EQ(read[i].result, results[i]) << i;
    EXPECT_EQ(read[i].serial, rows[i].serial) << i;
  }
}

// Reports of older versions had fewer identity columns; LF line ends (an editor's save) and a
// final blank line are fine.
TEST(RunReport, ReadsByColumnNames) {
  // An older header without the unchanged and identity columns, LF line ends and a blank last
  // line.
  std::istringstream older("root,label,entries,bytes,failed entries,seconds,result\n/m/A/,A,1,1,0,0.1,ok\n"
                           "/m/B/,B,0,0,1,0.1,failed\n\n");
  const auto read = ReadRunReport(older);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].root, "/m/B/");
  EXPECT_EQ(read[1].result, "failed");
  // A column the header does not name reads back empty.
  EXPECT_EQ(read[1].serial, "");
}

TEST(RunReport, RefusesWhatIsNotAReportAndSaysWhy) {
  const std::string header = "root,label,entries,bytes,failed entries,unchanged,seconds,result,port,serial,capacity,file system\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"", "it is empty"},
      {"Some notes\r\nabout the trip\r\n", "its first line does not name the columns root and result"},
      {"root;result\r\n/m/A/;failed\r\n", "its first line does not name the columns root and result"},
      {header + "/m/A/,A,1,1,0,0,0.1,ok,,,\r\n", "line 2 has 11 fields, not 12"},
      {header + "/m/A/,A,1,1,0,0,0.1,ok,,,,\r\nlonely\r\n", "line 3 has 1 field, not 12"},
      {header + "/m/A/,A,1,1,0,0,0.1,maybe,,,,\r\n", "line 2 has the result \"maybe\", not ok, Verified, failed or stopped"},
      {header + ",A,1,1,0,0,0.1,failed,,,,\r\n", "line 2 names no drive"},
      {header + "\"/m/A/,A,1,1,0,0,0.1,failed,,,,\r\n", "a quoted field of line 2 never ends"},
      {header + "\"two\nline\",A,1,1,0,0,0.1,failed,,,\r\n", "line 2 has 11 fields, not 12"},
      {std::string("root,result\r\n/m/\0A/,failed\r\n", 28), "it is not a text file"},
  };
  for (const auto& [text, why] : cases) {
    std::istringstream in(text);
    try {
      ReadRunReport(in);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "read: " << text;
    } catch (const NotAReport& e) {
      // The message is compared word for word.
      EXPECT_EQ(std::string(e.what()), why) << text;
    }
  }
  // Line numbers count the lines of the file, also those inside a quoted field.
  std::istringstream quoted(header + "/m/A/,\"two\nlines\",1,1,0,0,0.1,ok,,,,\r\n/m/B/,B,1,1,0,0,0.1,nope,,,,\r\n");
  try {
    ReadRunReport(quoted);
    ADD_FAILURE() << "read a bad result";
  } catch (const NotAReport& e) {
    EXPECT_EQ(std::string(e.what()), "line 4 has the result \"nope\", not ok, Verified, failed or stopped");
  }
}
