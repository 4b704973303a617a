// Remove Filenames Containing X / Not Contain.X: which rows go, compared without case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellaro {

enum class RemoveWhen { Containing, NotContaining };

// The positions (0-based, ascending) of the rows whose lower-cased text contains, or does not
// contain, the lower-cased `text`. One pass; the caller removes them from the highest down.
std::vector<int> MarkRows(const std::vector<std::string>& rows, std::string_view text, RemoveWhen when);

}  // namespace pellaro
