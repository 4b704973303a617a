// The main window's copy options as numbers: the "drives at a time" box and the batch size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellaro {

// The number box's text when it loses focus: a number above 26 becomes 26, then the value is
// rounded to a whole number (halves to the even neighbour) and written without decimals.
// nullopt when the text is not a number.
std::optional<std::string> RoundDrivesAtATime(std::string_view text);

// The batch size from the number box, as an unsigned 8-bit number: rounded half to even; throws
// AppError "Type mismatch" for a text that is not a number and "Overflow" outside 0..255.
int ByteFromText(std::string_view text);

}  // namespace pellaro
