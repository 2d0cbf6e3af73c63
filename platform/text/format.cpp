/*
 * Formats printf-style text from a list of typed arguments into UTF-8 or UTF-16 strings. Formatter
 * walks the format once: it copies plain characters, parses each % into a Spec, and Conversion
 * sends the Spec to a handler. Each handler takes the next argument in order, checks its kind
 * against the conversion and length, and appends through Print, PlainDecimal or PutField. A
 * missing or mismatched argument, an unknown conversion, or output past kMaxFormattedLength throws
 * Failure, and Run turns that into nullopt, so no partial text is returned. Numbers reach snprintf
 * through a rebuilt format whose length modifier is chosen here, never copied from the caller.
 */
#include "platform/text/format.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/convert.h"

namespace quorvia {
namespace {

// Sizes an integer conversion reads, in bits.
enum class Length { kNone, kHH, kH, kL, kLL, kBigL, kW, kI, kI32, kI64, kJ, kZ, kT };

// One parsed conversion; has_precision tells "%.0s" (empty output) apart from "%s" (whole string),
// since precision is 0 in both.
struct Spec {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool hash = false;
  std::size_t width = 0;
  bool has_precision = false;
  std::size_t precision = 0;
  Length length = Length::kNone;
  char conversion = 0;
};

// Stops the walk over the format at the first failure.
struct Failure {};

template <class Char>
class Formatter {
 public:
  Formatter(std::basic_string_view<Char> format, std::span<const FormatArg> args) : format_(format), args_(args) {
    // The format ends at its first null character, as a C string would.
    format_ = format_.substr(0, format_.find(Char(0)));
  }

  // pos_, next_arg_ and out_ are never reset, so each Formatter formats once; arguments left
  // unused are not an error.
  std::optional<std::basic_string<Char>> Run() {
    try {
      while (pos_ < format_.size()) {
        Char c = format_[pos_++];
        if (c != Char('%')) {
          Put(c);
          continue;
        }
        // Only a % that directly follows is literal; "%5%" goes through ParseSpec to Conversion
        // with '%' and fails.
        if (pos_ < format_.size() && format_[pos_] == Char('%')) {
          ++pos_;
          Put(Char('%'));
          continue;
        }
        Conversion(ParseSpec());
      }
    } catch (const Failure&) {
      return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  static constexpr bool kWide = sizeof(Char) == 2;

  Char Peek() const { return pos_ < format_.size() ? format_[pos_] : Char(0); }

  const FormatArg& NextArg() {
    // Running out of arguments fails instead of reading past the span.
    if (next_arg_ >= args_.size()) throw Failure{};
    return args_[next_arg_++];
  }

  // A width or precision written in digits; anything beyond the output
  // bound fails at once.
  std::size_t Number() {
    std::size_t v = 0;
    while (Peek() >= Char('0') && Peek() <= Char('9')) {
      v = v * 10 + static_cast<std::size_t>(Peek() - Char('0'));
      // Checked after every digit, so a long run of digits fails as soon as it passes the bound.
      if (v > kMaxFormattedLength) throw Failure{};
      ++pos_;
    }
    return v;
  }

  // A * field: an integer argument.
  long long StarArg() {
    const FormatArg& a = NextArg();
    switch (a.kind()) {
      case FormatArg::Kind::kSigned:
      case FormatArg::Kind::kChar:
        // Truncated to int as a C int field would be: a signed argument of 0x100000005 gives 5.
        return static_cast<int>(a.signed_value());
      case FormatArg::Kind::kUnsigned:
      case FormatArg::Kind::kWideChar:
        return static_cast<int>(a.unsigned_value());
      default:
        throw Failure{};
    }
  }

  Spec ParseSpec() {
    Spec s;
    // Flags may repeat and come in any order; a '0' here is a flag, so "%05d" sets zero and then
    // reads width 5.
    for (;; ++pos_) {
      Char c = Peek();
      if (c == Char('-')) {
        s.minus = true;
      } else if (c == Char('+')) {
        s.plus = true;
      } else if (c == Char(' ')) {
        s.space = true;
      } else if (c == Char('0')) {
        s.zero = true;
      } else if (c == Char('#')) {
        s.hash = true;
      } else {
        break;
      }
    }
    if (Peek() == Char('*')) {
      ++pos_;
      long long w = StarArg();
      // A negative * width left-aligns, as in C: -8 means '-' with width 8.
      if (w < 0) {
        s.minus = true;
        w = -w;
      }
      if (w > static_cast<long long>(kMaxFormattedLength)) throw Failure{};
      s.width = static_cast<std::size_t>(w);
    } else {
      s.width = Number();
    }
    if (Peek() == Char('.')) {
      ++pos_;
      s.has_precision = true;
      if (Peek() == Char('*')) {
        ++pos_;
        long long p = StarArg();
        if (p < 0) {
          s.has_precision = false;  // a negative precision counts as none
        } else {
          if (p > static_cast<long long>(kMaxFormattedLength)) throw Failure{};
          s.precision = static_cast<std::size_t>(p);
        }
      } else {
        // With no digits ("%.d"), Number returns 0, so the precision is 0.
        s.precision = Number();
      }
    }
    s.length = ParseLength();
    Char conv = Peek();
    // A lone % at the end, or no conversion letter.
    if (conv == Char(0) || static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(conv)) > 0x7F)
      throw Failure{};
    ++pos_;
    s.conversion = static_cast<char>(conv);
    return s;
  }

  // Longer forms are tried first: without "hh" before "h" or "I64" before "I", "%I64d" would take
  // "I" and then see '6' as its conversion.
  Length ParseLength() {
    auto take = [&](std::string_view text) {
      if (format_.size() - pos_ < text.size()) return false;
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (format_[pos_ + i] != Char(text[i])) return false;
      }
      pos_ += text.size();
      return true;
    };
    if (take("hh")) return Length::kHH;
    if (take("h")) return Length::kH;
    if (take("ll")) return Length::kLL;
    if (take("l")) return Length::kL;
    if (take("L")) return Length::kBigL;
    if (take("w")) return Length::kW;
    if (take("I64")) return Length::kI64;
    if (take("I32")) return Length::kI32;
    if (take("I")) return Length::kI;
    if (take("j")) return Length::kJ;
    if (take("z")) return Length::kZ;
    if (take("t")) return Length::kT;
    return Length::kNone;
  }

  void Conversion(const Spec& s) {
    switch (s.conversion) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        Integer(s);
        return;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
        Real(s);
        return;
      case 'c':
      case 'C':
        Character(s);
        return;
      case 's':
      case 'S':
        String(s);
        return;
      case 'p':
        Pointer(s);
        return;
      default:
        // %n (writing through an argument) and anything unknown.
        throw Failure{};
    }
  }

  // Here l (long) is 32 bits, while I, j, z and t are 64; L and w have no integer size and fail.
  static int IntegerBits(Length l) {
    switch (l) {
      case Length::kNone:
      case Length::kL:
      case Length::kI32:
        return 32;
      case Length::kHH:
        return 8;
      case Length::kH:
        return 16;
      case Length::kLL:
      case Length::kI64:
      case Length::kI:
      case Length::kJ:
      case Length::kZ:
      case Length::kT:
        return 64;
      default:
        throw Failure{};  // L, w
    }
  }

  // The bits of an integer or character argument.
  static unsigned long long IntegerBitsOf(const FormatArg& a) {
    switch (a.kind()) {
      case FormatArg::Kind::kSigned:
      case FormatArg::Kind::kChar:
        // Signed values are sign-extended into 64 bits, so masking in Integer keeps the right low
        // bits.
        return static_cast<unsigned long long>(a.signed_value());
      case FormatArg::Kind::kUnsigned:
      case FormatArg::Kind::kWideChar:
        return a.unsigned_value();
      default:
        throw Failure{};
    }
  }

  static void AppendFlags(std::string& f, const Spec& s) {
    if (s.minus) f += '-';
    if (s.plus) f += '+';
    if (s.space) f += ' ';
    if (s.zero) f += '0';
    if (s.hash) f += '#';
  }

  // Runs snprintf on a checked conversion; fails when the text would pass
  // the output bound.
  template <class T>
  void Print(const Spec& s, const char* length, T value) {
    std::string f = "%";
    AppendFlags(f, s);
    if (s.width) f += std::to_string(s.width);
    if (s.has_precision) f += '.' + std::to_string(s.precision);
    f += length;
    f += s.conversion;
    int n = std::snprintf(nullptr, 0, f.c_str(), value);
    // The first call only measures; the bound is checked against the room left in out_ before
    // anything is written.
    if (n < 0 || static_cast<std::size_t>(n) > kMaxFormattedLength - out_.size()) throw Failure{};
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), f.c_str(), value);
    // Each byte becomes one code unit of the output.
    for (int i = 0; i < n; ++i) out_.push_back(static_cast<Char>(static_cast<unsigned char>(buf[i])));
  }

  // A decimal number of a conversion without flags, width or precision, the
  // common case, written without going through snprintf.
  template <class T>
  bool PlainDecimal(const Spec& s, T value) {
    if (s.minus || s.plus || s.space || s.zero || s.hash || s.width != 0 || s.has_precision) return false;
    char digits[24];
    // 24 bytes hold the longest 64-bit value: a sign and 19 digits, or 20 unsigned digits.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    const auto n = static_cast<std::size_t>(end - digits);
    if (error != std::errc() || n > kMaxFormattedLength - out_.size()) throw Failure{};
    for (const char* c = digits; c != end; ++c) out_.push_back(static_cast<Char>(*c));
    return true;
  }

  void Integer(const Spec& s) {
    int bits = IntegerBits(s.length);
    unsigned long long raw = IntegerBitsOf(NextArg());
    // Mask, then sign-extend from the top kept bit: %hhd of 255 gives raw 0xFF, bit 7 is set, so v
    // = 255 - 256 = -1; %hhu of -1 gives 255.
    if (bits < 64) raw &= (1ULL << bits) - 1;
    if (s.conversion == 'd' || s.conversion == 'i') {
      long long v = static_cast<long long>(raw);
      if (bits < 64 && (raw >> (bits - 1)) != 0) v = static_cast<long long>(raw) - static_cast<long long>(1ULL << bits);
      // Always passed as long long with "ll", so snprintf reads exactly the type given here.
      if (!PlainDecimal(s, v)) Print(s, "ll", v);
    } else if (s.conversion == 'u') {
      if (!PlainDecimal(s, raw)) Print(s, "ll", raw);
    } else {
      // x, X and o print the masked bits unsigned: -1 with %x gives ffffffff.
      Print(s, "ll", raw);
    }
  }

  void Real(const Spec& s) {
    // %lf and %Lf are accepted, but the argument must be a double, and Print passes it with no
    // length modifier.
    if (s.length != Length::kNone && s.length != Length::kL && s.length != Length::kBigL) throw Failure{};
    const FormatArg& a = NextArg();
    if (a.kind() != FormatArg::Kind::kDouble) throw Failure{};
    Print(s, "", a.double_value());
  }

  // Whether a %s or %c conversion takes its argument wide.
  static bool WideArgument(const Spec& s) {
    // With no length modifier, %s and %c take the output's own width and %S and %C take the other;
    // h forces narrow and l or w force wide. In the UTF-16 formatter, %s wants kWideString.
    bool upper = s.conversion == 'S' || s.conversion == 'C';
    switch (s.length) {
      case Length::kNone:
        return kWide != upper;
      case Length::kH:
        return false;
      case Length::kL:
      case Length::kW:
        return true;
      default:
        throw Failure{};
    }
  }

  // Pads text to the width and appends it.
  void PutField(const Spec& s, std::basic_string_view<Char> text) {
    // Width 5 with "ab" gives 3 pad characters, before the text or after it with '-'. Zeros are
    // used only on the left; '-' pads with spaces.
    std::size_t pad = s.width > text.size() ? s.width - text.size() : 0;
    if (pad + text.size() > kMaxFormattedLength - out_.size()) throw Failure{};
    if (!s.minus) out_.append(pad, s.zero ? Char('0') : Char(' '));
    out_.append(text);
    if (s.minus) out_.append(pad, Char(' '));
  }

  static std::basic_string<Char> FromNarrow(std::string_view text) {
    if constexpr (kWide) {
      return Utf8ToUtf16(text);
    } else {
      return std::string(text);
    }
  }
  static std::basic_string<Char> FromWide(std::u16string_view text) {
    if constexpr (kWide) {
      return std::u16string(text);
    } else {
      return Utf16ToUtf8(text);
    }
  }

  // The first n characters of text, without cutting a character that takes
  // several code units in half.
  static std::basic_string_view<Char> Prefix(std::basic_string_view<Char> text, std::size_t n) {
    if (n >= text.size()) return text;
    if constexpr (kWide) {
      // Precision counts code units: UTF-16 drops a high surrogate left without its pair, and
      // UTF-8 backs up while text[n] is a continuation byte, so "é" (two bytes) cut to 1 gives "".
      if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    } else {
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    return text.substr(0, n);
  }

  void String(const Spec& s) {
    bool wide = WideArgument(s);
    const FormatArg& a = NextArg();
    std::basic_string<Char> text;
    bool null = false;
    // A null pointer constant prints "(null)" for either width, as does a null string argument of
    // the right kind.
    if (a.kind() == FormatArg::Kind::kPointer && a.is_null_constant()) {
      null = true;
    } else if (wide) {
      if (a.kind() != FormatArg::Kind::kWideString) throw Failure{};
      auto w = a.wide_text();
      null = !w;
      if (w) text = FromWide(*w);
    } else {
      if (a.kind() != FormatArg::Kind::kString) throw Failure{};
      auto n = a.text();
      null = !n;
      if (n) text = FromNarrow(*n);
    }
    if (null) text = FromNarrow("(null)");
    std::basic_string_view<Char> view = text;
    // "(null)" is cut like any text: "%.3s" of it gives "(nu".
    if (s.has_precision) view = Prefix(view, s.precision);
    PutField(s, view);
  }

  void Character(const Spec& s) {
    bool wide = WideArgument(s);
    unsigned long long raw = IntegerBitsOf(NextArg());
    std::basic_string<Char> text;
    if (wide) {
      // Only the low 16 bits are kept; a lone surrogate becomes U+FFFD in narrow output, and a
      // single byte above 0x7F becomes U+FFFD in wide output, because alone it is not valid UTF-8.
      char16_t c = static_cast<char16_t>(raw);
      text = FromWide(std::u16string_view(&c, 1));
    } else {
      char c = static_cast<char>(raw);
      text = FromNarrow(std::string_view(&c, 1));
    }
    PutField(s, text);
  }

  void Pointer(const Spec& s) {
    if (s.length != Length::kNone) throw Failure{};
    const FormatArg& a = NextArg();
    if (a.kind() != FormatArg::Kind::kPointer) throw Failure{};
    char buf[32];
    // Always 16 uppercase hex digits; the '0' flag is dropped below so a width pads with spaces,
    // and a precision has no effect.
    std::snprintf(buf, sizeof buf, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(a.pointer())));
    Spec field = s;
    field.zero = false;
    PutField(field, FromNarrow(buf));
  }

  void Put(Char c) {
    // Checked for every literal character, so a long format cannot pass the bound either.
    if (out_.size() >= kMaxFormattedLength) throw Failure{};
    out_.push_back(c);
  }

  std::basic_string_view<Char> format_;
  std::span<const FormatArg> args_;
  std::size_t pos_ = 0;
  std::size_t next_arg_ = 0;
  std::basic_string<Char> out_;
};

}  // namespace

std::optional<std::u16string> FormatWideList(std::u16string_view format, std::span<const FormatArg> args) {
  return Formatter<char16_t>(format, args).Run();
}

std::optional<std::string> FormatNarrowList(std::string_view format, std::span<const FormatArg> args) {
  return Formatter<char>(format, args).Run();
}

}  // namespace quorvia
