// UTF-8 validity, lower case and Windows-1252 decoding of names and list files.
#include <gtest/gtest.h>

#include "engine/sources/name_text.h"

using namespace pellaro;

// Each case pairs a byte string with whether IsValidUtf8 must accept it. A Windows-1252 byte on
// its own, a sequence cut short (the first two bytes of the three-byte sequence that passes above)
// and a lone high byte are all rejected.
TEST(NameText, RecognisesWellFormedUtf8Only) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"plain/path.txt", true},       {"caf\xC3\xA9", true},  {"\xE2\x82\xAC", true},      {"\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},             {"\xC0\x80", false},    {"\xED\xA0\x80", false},     {"\xE2\x82", false},
      {"\xF5\x80\x80\x80", false},    {"\x80", false},        {"\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// LowerCase works on decoded characters rather than single bytes, so letters beyond ASCII are
// lowered. A byte that is not well-formed UTF-8 passes through unchanged while the ASCII around it
// is still lowered, as the A\xE9Z case shows.
TEST(NameText, LowersLatinGreekCyrillicAndKeepsMalformedBytes) {
  struct Case {
    const char* text;
    const char* lowered;
  };
  const Case cases[] = {
      {"C:\\DOCS\\Report.DOC", "c:\\docs\\report.doc"},
      {"\xC3\x84PFEL \xC3\x96L \xC3\x9C", "\xC3\xA4pfel \xC3\xB6l \xC3\xBC"},                  // ÄPFEL ÖL Ü
      {"\xC5\x81\xC3\x93" "D\xC5\xB9", "\xC5\x82\xC3\xB3" "d\xC5\xBA"},                           // ŁÓDŹ
      {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},  // ΑΘΗΝΑ
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
      {"\xC5\xB8", "\xC3\xBF"},                                                                  // Ÿ
      {"A\xE9Z", "a\xE9z"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},                                  // 東京 has no case
  };
  for (const Case& c : cases) EXPECT_EQ(LowerCase(c.text), c.lowered) << c.text;
}

// Windows1252ToUtf8 turns each byte into its UTF-8 form and copies bytes below 0x80 as they are.
// An embedded NUL therefore survives, which is why the last case builds both strings with an
// explicit length of 3.
TEST(NameText, DecodesWindows1252IncludingItsHighPunctuation) {
  EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 \x80 5"), "Caf\xC3\xA9 \xE2\x82\xAC 5");
  EXPECT_EQ(Windows1252ToUtf8("\x93quoted\x94"), "\xE2\x80\x9Cquoted\xE2\x80\x9D");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\xC2\x81");  // undefined code: its C1 control
  EXPECT_EQ(Windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// CharCount counts decoded characters. A byte that begins no valid sequence still counts as one
// character, so "a" followed by a stray byte gives 2.
TEST(NameText, CountsCharactersNotBytes) {
  EXPECT_EQ(CharCount("abc"), 3u);
  EXPECT_EQ(CharCount("\xE2\x82\xAC\xC3\xA9"), 2u);
  EXPECT_EQ(CharCount("a\xFF"), 2u);
}
