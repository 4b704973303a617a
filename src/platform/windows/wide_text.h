// The program's UTF-8 texts to and from the system's wide (UTF-16) texts, and the system's words
// for an error code.
#pragma once

#include <string>
#include <string_view>

namespace pellaro::win {

// UTF-8 to UTF-16. Text that is not valid UTF-8 gives the empty text, so a damaged name can
// never reach the file system as some other name.
std::wstring Widen(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

// A path for the wide file calls: '/' becomes '\', and a path too long for the classic limit
// (MAX_PATH) is made absolute and given the "\\?\" prefix, so deep folders on a stick still
// work. Empty when the text is not valid UTF-8.
std::wstring WidePath(std::string_view utf8Path);

// The same for a path that is already wide text.
std::wstring LongPathForm(std::wstring path);

// The system's own sentence for an error code, without the line break it ends with.
std::string SystemErrorText(unsigned long code);

}  // namespace pellaro::win
