// Remove Filenames Containing X / Not Contain.X.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sources/remove_by_text.h"

using namespace pellaro;

using Rows = std::vector<std::string>;

// MarkRows returns the indices of the rows to remove, in row order. NotContaining marks exactly
// the rest, so the empty row counts as not containing the text, and matching ignores case beyond
// ASCII as well.
TEST(RemoveByText, MarksWithoutCaseAnywhereInThePath) {
  const Rows rows = {"C:\\Docs\\a.txt", "b.doc", "c.DOC", "d.txt", "", "\xC3\x84PFEL.txt"};
  EXPECT_EQ(MarkRows(rows, "DOC", RemoveWhen::Containing), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(MarkRows(rows, "DOC", RemoveWhen::NotContaining), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(MarkRows(rows, "\xC3\xA4pfel", RemoveWhen::Containing), (std::vector<int>{5}));
  EXPECT_TRUE(MarkRows(rows, "zzz", RemoveWhen::Containing).empty());
}
