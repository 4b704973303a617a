// UTF-8 text helpers for names and list files.
#include "engine/sources/name_text.h"

namespace pellaro {

namespace {

// Indexed by byte - 0x80 for the bytes 0x80 to 0x9F; from 0xA0 up, Windows1252ToUtf8 uses the byte
// value itself as the code point.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Upper case letters that sit in pairs with their lower case right after them.
bool EvenUpper(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last && (c - first) % 2 == 0; }

}  // namespace

// Needs pos < text.size(). Lead bytes 0x80 to 0xC1 and 0xF5 and up are refused at once. For
// example, C3 A9 starts with c = 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
char32_t NextCodePoint(std::string_view text, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t need = 0;
  char32_t c = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kInvalidByte + b0;
  }
  // The sequence needs the bytes pos+1 to pos+need, so pos + need must stay below the size.
  if (pos + need >= text.size()) {  // cut short by the end of the text
    ++pos;
    return kInvalidByte + b0;
  }
  for (size_t i = 1; i <= need; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    // A non-continuation byte ends the attempt after one byte, so the next call reads that byte
    // again as a possible lead.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kInvalidByte + b0;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // min catches the overlong forms the lead test lets through, for example E0 80 80 gives 0, which
  // is below 0x800. Surrogates and values above U+10FFFF are refused too.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kInvalidByte + b0;
  }
  pos += need + 1;
  return c;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // ASCII runs are the common case in paths.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    // Any result at or above kInvalidByte means a rejected byte.
    if (NextCodePoint(text, pos) >= kInvalidByte) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  // A malformed byte is written back as itself, so text that passes through NextCodePoint and
  // AppendUtf8 keeps its bytes. For example, 0xE9 in the next branches becomes 0xC3 0xA9.
  if (c >= kInvalidByte) {
    out += static_cast<char>(c - kInvalidByte);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t CharCount(std::string_view text) {
  size_t n = 0;
  // Each call advances pos by at least one, so the loop ends and a malformed byte counts as one
  // character.
  for (size_t pos = 0; pos < text.size(); ++n) NextCodePoint(text, pos);
  return n;
}

char32_t LowerCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Latin-1 capitals sit 32 below their lower case, and 0xD7 is skipped.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x130) return 'i';
  // Comes after the 0x130 test because 0x130 lies in the first range at an even offset and would
  // otherwise become 0x131.
  if (EvenUpper(c, 0x100, 0x137) || EvenUpper(c, 0x14A, 0x177)) return c + 1;
  if (EvenUpper(c, 0x139, 0x148) || EvenUpper(c, 0x179, 0x17E)) return c + 1;
  if (c == 0x178) return 0xFF;
  // Greek
  if (c == 0x386) return 0x3AC;
  // For example, 0x388 + 37 = 0x3AD.
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (EvenUpper(c, 0x460, 0x481) || EvenUpper(c, 0x48A, 0x4BF) || EvenUpper(c, 0x4D0, 0x52F)) return c + 1;
  // 0x4C0 lowers to 0x4CF, outside the paired range handled next.
  if (c == 0x4C0) return 0x4CF;
  if (EvenUpper(c, 0x4C1, 0x4CE)) return c + 1;
  // Armenian
  if (c >= 0x531 && c <= 0x556) return c + 48;
  // Latin Extended Additional (Vietnamese and others)
  if (EvenUpper(c, 0x1E00, 0x1E95) || EvenUpper(c, 0x1EA0, 0x1EFF)) return c + 1;
  if (c == 0x1E9E) return 0xDF;
  // Full-width Latin
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

std::string LowerCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    // ASCII is lowered inline. Other bytes go through NextCodePoint; a malformed byte comes back
    // as kInvalidByte + byte, which LowerCodePoint leaves unchanged and AppendUtf8 writes back as
    // the same byte.
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++pos;
      continue;
    }
    AppendUtf8(out, LowerCodePoint(NextCodePoint(text, pos)));
  }
  return out;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Leaves some room, since each byte from 0x80 up grows to two or three bytes.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      AppendUtf8(out, b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
    }
  }
  return out;
}

}  // namespace pellaro
