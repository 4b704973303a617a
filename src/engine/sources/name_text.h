// UTF-8 text helpers for names and list files: validity, code points, lower case, Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellaro {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Reads the code point that starts at `pos` and advances `pos` past it. A byte that does not
// start a well-formed sequence is returned as kInvalidByte + byte and advances by one, so
// callers can pass it through or reject it.
inline constexpr char32_t kInvalidByte = 0x110000;
char32_t NextCodePoint(std::string_view text, size_t& pos);

// Appends the UTF-8 form of a code point (kInvalidByte + b appends the byte b itself).
void AppendUtf8(std::string& out, char32_t c);

// Number of characters (code points; each malformed byte counts as one).
size_t CharCount(std::string_view text);

// Lower case of one character: Latin (with Latin-1, Extended-A and Extended Additional), Greek,
// Cyrillic, Armenian and full-width Latin letters; everything else is returned unchanged.
char32_t LowerCodePoint(char32_t c);

// The text with every character lowered as above; malformed bytes are kept as they are.
std::string LowerCase(std::string_view text);

// Windows-1252 bytes as UTF-8. The five codes the code page leaves undefined map to the C1
// control of the same number, as the system's own conversion does.
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace pellaro
