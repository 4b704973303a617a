// The sample files next to the program: the recorded list and its scrambling for the settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellaro {

inline constexpr std::string_view kSampleKey = "pinecork";

// Byte-wise on the text's UTF-8 form: each byte code c (1 to 255) becomes c + k, less 255 when
// that reaches 256, with k the code of the key's next character (the key repeats). The result's
// bytes are codes 1 to 255, stored as the characters of those codes.
std::string ScrambleText(std::string_view text, std::string_view key);
// The reverse: d - k, plus 255 when that is 0 or less.
std::string UnscrambleText(std::string_view text, std::string_view key);

// The sample folder: the program folder joined with "Samples".
std::string SampleFolder(const std::string& programFolder);

// The recorded list: the full path of every file directly inside the sample folder, in listing
// order, joined with "|". Empty when the folder is missing or empty.
std::string RecordedSampleList(const std::string& programFolder);

// The entries of a recorded list (an empty text has none).
std::vector<std::string> SampleEntries(std::string_view recorded);

}  // namespace pellaro
