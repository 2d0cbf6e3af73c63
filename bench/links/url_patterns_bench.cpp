// The pattern dialect against std::regex (ECMAScript), PCRE2 (its
// interpreter and its JIT, on the same UTF-16 texts) and RE2 (on the
// addresses in UTF-8; it has no look-ahead) on the address
// patterns of the product's configuration, over real-looking addresses of
// about 130 characters. Letter case is ignored by all of them, as the
// dialect does. Each iteration searches every address once; the reported
// time is per search (items = searches).
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <regex>
#include <string>
#include <vector>

#include "core/links/pattern.h"
#include "platform/text/convert.h"

namespace {

// Holds one pattern in two spellings: the dialect's, and the ECMAScript one that std::regex, PCRE2
// and RE2 all compile. Every benchmark picks its entry with state.range(0).
struct PatternPair {
  const char* name;
  const char16_t* dialect;  // as the configuration writes it (engines joined as "(p)|(q)")
  const char* ecmascript;   // the same pattern for std::regex
};

// The dialect writes a negative look-ahead as "!(" where ECMAScript writes "(?!", and it writes a
// capture as "{...}" where ECMAScript writes "(...)". The ECMAScript side makes the other groups
// non-capturing. There are six entries, matching the DenseRange(0, 5) registrations below, so a
// new entry needs those ranges widened.
const PatternPair kPatterns[] = {
    {"google-url", u"(://(www\\.)?google\\.[a-z]+(\\.[a-z]+)?/search\\?)",
     "://(?:www\\.)?google\\.[a-z]+(?:\\.[a-z]+)?/search\\?"},
    {"bing-url", u"(://www\\.bing\\.com/search\\?)", "://www\\.bing\\.com/search\\?"},
    {"duckduckgo-url", u"(://duckduckgo\\.com/\\?(.*&)?q=)|(://duckduckgo\\.com/html/?\\?(.*&)?q=)",
     "(?:://duckduckgo\\.com/\\?(?:.*&)?q=)|(?:://duckduckgo\\.com/html/?\\?(?:.*&)?q=)"},
    {"google-result-href",
     u"^https?://!(!((books\\.google\\.)|(support\\.google\\.com/!(websearch)))([^/]*\\.)?google((adservices)|"
     u"(usercontent))?\\.)!([^#]*[?&]tab=w[a-z0-9]0!([a-z0-9]))",
     "^https?://(?!(?!(?:books\\.google\\.)|(?:support\\.google\\.com/(?!websearch)))(?:[^/]*\\.)?google(?:(?:adservices)|"
     "(?:usercontent))?\\.)(?![^#]*[?&]tab=w[a-z0-9]0(?![a-z0-9]))"},
    {"yandex-url", u"(://(www\\.)?yandex\\.[a-z]+(\\.[a-z]+)?/search/?\\?)",
     "://(?:www\\.)?yandex\\.[a-z]+(?:\\.[a-z]+)?/search/?\\?"},
    {"redirector-href", u"^https?://search\\.lantern\\.example/go\\?(.*&)?to={[^&#]+}",
     "^https?://search\\.lantern\\.example/go\\?(?:.*&)?to=([^&#]+)"},
};

// A function-local static, built on the first call and shared by every benchmark. Returning a
// reference lets the timed loops walk the ten addresses without copying them.
const std::vector<std::string>& Addresses() {
  static const std::vector<std::string> addresses = {
      "https://www.google.com/search?q=test+keyword&source=hp&ei=Xb3kXc2nB4XMaJ7pq8AK&oq=test+keyword&gs_l=psy-ab.3..0l10",
      "https://www.bing.com/search?q=test+keyword&qs=n&form=QBRE&sp=-1&pq=test+keyword&sc=8-12&sk=&cvid=5A1B0C2D3E4F5061",
      "https://duckduckgo.com/?q=test%20keyword&t=h_&ia=web&kl=fr-fr&kp=-2&kz=-1&kc=1&kav=1&k1=-1&kaj=m&kam=osm&kak=-1",
      "https://support.smartbear.com/testcomplete/docs/keyword-testing/overview.html?utm_source=search&utm_medium=organic",
      "https://search.lantern.example/go?sid=8f3a9c2e71&pos=3&to=https%3A%2F%2Fwww.example.org%2Farticles%2Fkeyword-testing",
      "https://en.wikipedia.org/wiki/Keyword-driven_testing?oldid=923456789&action=view&section=3&printable=no&x=1",
      "https://www.googleadservices.com/pagead/aclk?sa=L&ai=DChcSEwjY3b7t0pXmAhUFyd4KHQ8bC3gYABAAGgJ3cw&sig=AOD64_",
      "https://www.katalon.com/sa/difference-keyword-driven-testing-data-driven-testing/?ref=search&campaign=organic1",
      "https://yandex.com/search/?text=cloud+service&lr=177&clid=2186621&win=340&redircnt=1568382150.1&noreask=1",
      "https://books.google.ch/books?id=Jx8DAAAAMBAJ&pg=PA12&lpg=PA12&dq=kaffeemaschine&source=bl&ots=x1&hl=de&tab=wp",
  };
  return addresses;
}

// Which addresses the dialect finds the pattern in: the peers must find the
// same, or their translation of the pattern is not the same pattern.
std::vector<bool> DialectFinds(const PatternPair& p) {
  quorvia::Pattern pattern(p.dialect, "bench: bad pattern ");
  std::vector<bool> found;
  // Each address becomes UTF-16 for the dialect. The results stay in Addresses() order, so the
  // peers' vectors can be compared element by element.
  for (const auto& a : Addresses()) found.push_back(pattern.Contains(quorvia::Utf8ToUtf16(a)));
  return found;
}

// The addresses are converted before the loop, so only Contains is timed. hits goes to
// DoNotOptimize so that the searches are not dropped as unused. Items are iterations times ten, so
// the rate is per search.
void Dialect(benchmark::State& state) {
  const PatternPair& p = kPatterns[state.range(0)];
  quorvia::Pattern pattern(p.dialect, "bench: bad pattern ");
  std::vector<std::u16string> texts;
  for (const auto& a : Addresses()) texts.push_back(quorvia::Utf8ToUtf16(a));
  int hits = 0;
  for (auto _ : state) {
    for (const auto& text : texts) hits += pattern.Contains(text) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel(p.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// Searches the UTF-8 std::string addresses directly. If its hits differ from the dialect's on any
// address, the benchmark is skipped before any timing.
void StdRegex(benchmark::State& state) {
  const PatternPair& p = kPatterns[state.range(0)];
  // icase matches the dialect's disregard of letter case.
  const std::regex pattern(p.ecmascript, std::regex::ECMAScript | std::regex::icase);
  std::vector<bool> found;
  for (const auto& text : Addresses()) found.push_back(std::regex_search(text, pattern));
  if (found != DialectFinds(p)) {
    state.SkipWithError("std::regex does not agree with the dialect");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    for (const auto& text : Addresses()) hits += std::regex_search(text, pattern) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel(p.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Addresses().size()));
}

// PCRE2 on the UTF-16 addresses; jit selects its JIT compiler.
void Pcre2(benchmark::State& state, bool jit) {
  const PatternPair& p = kPatterns[state.range(0)];
  int error = 0;
  PCRE2_SIZE offset = 0;
  const std::u16string source = quorvia::Utf8ToUtf16(p.ecmascript);
  // With PCRE2_CODE_UNIT_WIDTH 16, PCRE2_SPTR points to 16-bit units, so the UTF-16 source passes
  // as it is and its length counts code units. error and offset are only filled on failure, and
  // they are not read here.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.c_str()), source.size(),
                                   PCRE2_CASELESS | PCRE2_UTF, &error, &offset, nullptr);
  if (code == nullptr) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  // pcre2_jit_compile returns zero on success. On every early exit after compiling, the code is
  // freed before returning.
  if (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
    pcre2_code_free(code);
    state.SkipWithError("no JIT on this machine");
    return;
  }
  // The match block is sized from the pattern and created once. Every match reuses it, so no
  // allocation falls inside the timed loop.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  std::vector<std::u16string> texts;
  for (const auto& a : Addresses()) texts.push_back(quorvia::Utf8ToUtf16(a));
  std::vector<bool> found;
  for (const auto& text : texts) {
    // PCRE2_NO_UTF_CHECK skips the validation of each subject. A positive return is a match, while
    // no match and errors are negative, so "> 0" counts only matches.
    found.push_back(pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_NO_UTF_CHECK,
                                data, nullptr) > 0);
  }
  // Both the match data and the code are released before skipping, since nothing frees them later.
  if (found != DialectFinds(p)) {
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    state.SkipWithError("PCRE2 does not agree with the dialect");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    for (const auto& text : texts) {
      hits += pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, PCRE2_NO_UTF_CHECK, data, nullptr) > 0 ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  pcre2_match_data_free(data);
  pcre2_code_free(code);
  state.SetLabel(p.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

// RE2 on the UTF-8 addresses.
void Re2(benchmark::State& state) {
  const PatternPair& p = kPatterns[state.range(0)];
  RE2::Options options;
  options.set_case_sensitive(false);
  // Keeps RE2 from printing its expected rejection of look-ahead patterns.
  options.set_log_errors(false);
  // RE2 has no look-ahead, so entry 3 (google-result-href) fails ok() and is skipped rather than
  // timed.
  const RE2 pattern(p.ecmascript, options);
  if (!pattern.ok()) {
    state.SkipWithError("RE2 cannot take this pattern (it has no look-ahead)");
    return;
  }
  std::vector<bool> found;
  // PartialMatch finds the pattern anywhere in the text, as regex_search does. Only a leading "^"
  // anchors it.
  for (const auto& text : Addresses()) found.push_back(RE2::PartialMatch(text, pattern));
  if (found != DialectFinds(p)) {
    state.SkipWithError("RE2 does not agree with the dialect");
    return;
  }
  int hits = 0;
  for (auto _ : state) {
    for (const auto& text : Addresses()) hits += RE2::PartialMatch(text, pattern) ? 1 : 0;
  }
  benchmark::DoNotOptimize(hits);
  state.SetLabel(p.name);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Addresses().size()));
}

void Pcre2Interpreter(benchmark::State& state) { Pcre2(state, false); }
void Pcre2Jit(benchmark::State& state) { Pcre2(state, true); }

}  // namespace

// DenseRange(0, 5) registers one run for each index from 0 to 5, one per kPatterns entry. An index
// past the table's end would read beyond kPatterns.
BENCHMARK(Dialect)->DenseRange(0, 5);
BENCHMARK(StdRegex)->DenseRange(0, 5);
BENCHMARK(Pcre2Interpreter)->DenseRange(0, 5);
BENCHMARK(Pcre2Jit)->DenseRange(0, 5);
BENCHMARK(Re2)->DenseRange(0, 5);

// Defines main, which reads the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
