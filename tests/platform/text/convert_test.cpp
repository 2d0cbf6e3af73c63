// UTF-8 and UTF-16 conversions: every ill-formed sequence becomes one
// replacement character and the conversion resumes at the first byte that
// did not fit; the validity check agrees with what the conversion replaces.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/convert.h"

namespace {

using quorvia::IsValidUtf8;
using quorvia::Utf16ToUtf8;
using quorvia::Utf8ToUtf16;

TEST(Utf8ToUtf16, IllFormedSequencesBecomeOneReplacementEach) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool valid;
  } cases[] = {
      {"plain", "a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC", true},
      {"four bytes", "\xF0\x9F\x98\x80!", u"\U0001F600!", true},
      {"null inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
      {"stray continuation", "a\x80" "b", u"a\uFFFDb", false},
      {"no lead byte", "\xF8x", u"\uFFFDx", false},
      {"truncated at the end", "x\xC3", u"x\uFFFD", false},
      {"truncated before ASCII", "\xE2\x82x", u"\uFFFDx", false},
      {"overlong", "\xC0\xAFx", u"\uFFFDx", false},
      {"surrogate", "\xED\xA0\x80x", u"\uFFFDx", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80x", u"\uFFFDx", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(IsValidUtf8(c.utf8), c.valid) << c.name;
  }
}

TEST(Utf16ToUtf8, PairsJoinAndLoneSurrogatesAreReplaced) {
  EXPECT_EQ(Utf16ToUtf8(u"a\u00E9\u20AC\U0001F600"), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"\xD83D" u"x")), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDE00')), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(u""), "");
}

}  // namespace
