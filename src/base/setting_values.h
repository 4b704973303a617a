// Conversions of stored setting texts, as the readers of the settings store apply them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellaro {

// The platform's number test: optional blanks, sign, digits with one decimal point, exponent.
std::optional<double> ParseNumber(std::string_view text);
bool IsNumeric(std::string_view text);

// A numeric read: throws AppError("Type mismatch") when the text is not a number.
double SettingToNumber(std::string_view text);

// A boolean read: "True"/"False" in any case, or a number (nonzero is true); anything else
// throws AppError("Type mismatch").
bool SettingToBool(std::string_view text);

// The leading number of a text ("2abc" gives 2, "abc" and "" give 0), as the depth box and
// the show-all setting are read.
double LeadingNumber(std::string_view text);

// Text forms of defaults: 2 gives "2", false gives "False".
std::string SettingText(bool value);
std::string SettingText(long long value);

}  // namespace pellaro
