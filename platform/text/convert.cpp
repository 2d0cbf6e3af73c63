#include "platform/text/convert.h"

#include <cstdint>

namespace quorvia {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The character whose UTF-8 sequence starts at text[i]. Sets *length to
// the bytes it takes and returns true for a well-formed sequence (no stray
// continuation byte, no truncated or overlong form, no surrogate, nothing
// above U+10FFFF); otherwise returns false with *length the bytes to
// replace: those consumed before the first byte that did not fit.
bool DecodeUtf8(std::string_view text, std::size_t i, char32_t* cp, std::size_t* length) {
  const auto b0 = static_cast<std::uint8_t>(text[i]);
  if (b0 < 0x80) {
    *cp = b0;
    *length = 1;
    return true;
  }
  std::size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2; *cp = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; *cp = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; *cp = b0 & 0x07; min = 0x10000;
  } else {
    *length = 1;
    return false;
  }
  std::size_t k = 1;
  for (; k < len && i + k < text.size(); ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) break;
    *cp = (*cp << 6) | (b & 0x3F);
  }
  if (k < len) {
    *length = k;
    return false;
  }
  *length = len;
  return *cp >= min && *cp <= 0x10FFFF && !(*cp >= 0xD800 && *cp <= 0xDFFF);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  // No text takes more UTF-16 units than it has bytes: the units are written
  // in place into that room, which is then cut to what was written.
  std::u16string out(text.size(), u'\0');
  char16_t* p = out.data();
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(text, i, &cp, &length)) {
      *p++ = static_cast<char16_t>(kReplacement);
    } else if (cp < 0x10000) {
      *p++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *p++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *p++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    i += length;
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    if (!DecodeUtf8(text, i, &cp, &length)) return false;
    i += length;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  // Two passes: the exact length first, then the bytes written in place
  // (appending byte by byte costs more than the extra pass).
  const std::size_t n = text.size();
  auto code_point = [&](std::size_t& i) -> char32_t {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        cp = kReplacement;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    return cp;
  };
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t cp = code_point(i);
    length += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
  }
  std::string out(length, '\0');
  char* p = out.data();
  for (std::size_t i = 0; i < n; ++i) {
    const char32_t cp = code_point(i);
    if (cp < 0x80) {
      *p++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *p++ = static_cast<char>(0xC0 | (cp >> 6));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (cp >> 12));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (cp >> 18));
      *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace quorvia
