#include "core/rating/link_cache_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct KeyCase {
  std::u16string address;
  std::u16string key;
};

TEST(LinkCacheKey, HostOfPlainHttpAddressesEverythingElseWhole) {
  const std::vector<KeyCase> cases = {
      {u"http://www.example.com/path/page.html", u"www.example.com"},
      {u"http://www.example.com", u"www.example.com"},
      {u"http://www.example.com/", u"www.example.com"},
      {u"http://user:secret@www.example.com:8080/a", u"user:secret@www.example.com:8080"},
      {u"http://Example.COM/a", u"Example.COM"},  // case kept: keys compare case-sensitively
      {u"http://host?q=a/b", u"host?q=a"},        // the first "/" ends the key, wherever it is
      {u"http://ab", u"ab"},                      // 9 characters: long enough
      {u"http://a", u"http://a"},                 // 8 characters: its own key
      {u"http://", u"http://"},
      {u"http:/", u"http:/"},
      {u"http://b\u00fccher.example/x", u"b\u00fccher.example"},
      {u"http://\u00e9", u"\u00e9"},                      // 8 characters, but 9 bytes in UTF-8
      {u"http://\U0001F600.example/", u"\U0001F600.example"},  // outside the BMP
      {u"https://www.example.com/a", u"https://www.example.com/a"},
      {u"HTTP://www.example.com/a", u"HTTP://www.example.com/a"},
      {u"ftp://www.example.com/a", u"ftp://www.example.com/a"},
      {u"www.example.com/a", u"www.example.com/a"},
      {u" http://www.example.com/a", u" http://www.example.com/a"},
      {u"http:///path", u""},  // no host: cannot be cached
      {u"", u""},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(LinkCacheManager::CacheKey(c.address), c.key) << std::string(c.address.begin(), c.address.end());
  }
}

URLScanResultElement Rating(int value, std::u16string desc = u"described") {
  URLScanResultElement r;
  r.id = value;
  r.SiteRating = value;
  r.Downloads = {value, value + 1, value + 2, value + 3};
  r.Links = {value + 4, value + 5, value + 6, value + 7};
  r.Emails = value + 8;
  r.Popups = value % 2 == 0;
  r.BrowserExploits = value % 3 == 0;
  r.desc = std::move(desc);
  return r;
}

TEST(LinkCache, AddressesOfOneSiteShareOneEntry) {
  LinkCacheManager cache;
  EXPECT_FALSE(cache.Contains(u"http://www.example.com/a"));
  EXPECT_EQ(cache.Lookup(u"http://www.example.com/a"), nullptr);

  cache.Store(u"http://www.example.com/a", Rating(1));
  EXPECT_TRUE(cache.Contains(u"http://www.example.com/b?x=1"));
  EXPECT_TRUE(cache.Contains(u"http://www.example.com"));
  ASSERT_NE(cache.Lookup(u"http://www.example.com/other"), nullptr);
  EXPECT_EQ(cache.Lookup(u"http://www.example.com/other")->id, 1);

  EXPECT_FALSE(cache.Contains(u"https://www.example.com/a"));
  EXPECT_FALSE(cache.Contains(u"http://WWW.example.com/a"));
  EXPECT_FALSE(cache.Contains(u"http://www.example.com:8080/a"));

  // A whole-address key matches only that exact address.
  cache.Store(u"https://secure.example/a", Rating(2));
  EXPECT_TRUE(cache.Contains(u"https://secure.example/a"));
  EXPECT_FALSE(cache.Contains(u"https://secure.example/b"));
}

TEST(LinkCache, AddressesWithoutAKeyAreNeverStored) {
  LinkCacheManager cache;
  for (const std::u16string address : {u"", u"http:///a"}) {
    cache.Store(address, Rating(1));
    EXPECT_FALSE(cache.Contains(address));
    EXPECT_EQ(cache.Lookup(address), nullptr);
  }
  EXPECT_FALSE(cache.Contains(u"http:///b"));
}

TEST(LinkCache, StoredCopyDropsTheDescriptionAndKeepsEveryOtherField) {
  LinkCacheManager cache;
  URLScanResultElement rating = Rating(5, u"a known site");
  cache.Store(u"http://site.example/", rating);
  EXPECT_EQ(rating.desc, u"a known site") << "the caller's record is not changed";

  auto found = cache.Lookup(u"http://site.example/page");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(found->desc.has_value());
  URLScanResultElement expected = Rating(5);
  expected.desc.reset();
  EXPECT_EQ(*found, expected);
}

TEST(LinkCache, ReplacingARecordLeavesTheOldOneToItsReader) {
  LinkCacheManager cache;
  cache.Store(u"http://site.example/a", Rating(1));
  auto held = cache.Lookup(u"http://site.example/a");
  ASSERT_NE(held, nullptr);

  cache.Store(u"http://site.example/b", Rating(2));
  EXPECT_EQ(held->id, 1);
  EXPECT_EQ(held->Links.Black, 8);
  EXPECT_EQ(cache.Lookup(u"http://site.example/c")->id, 2) << "the last rating stored wins";
}

// Writers keep replacing the records of a few sites while readers hold and
// read what Lookup handed them. Every record is internally consistent (all
// fields derive from one value), so a torn or freed record shows; run under
// AddressSanitizer to catch a use after free.
TEST(LinkCache, ConcurrentStoreAndLookupNeverExposeAFreedRecord) {
  LinkCacheManager cache;
  const std::vector<std::u16string> sites = {u"http://a.example/", u"http://b.example/x", u"http://c.example/y"};
  constexpr int kRounds = 20000;
  std::atomic<int> inconsistent{0};
  std::atomic<int> found{0};

  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) cache.Store(sites[static_cast<std::size_t>(i) % sites.size()], Rating(i * 2 + w));
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&, r] {
      std::vector<LinkCacheManager::Record> kept;
      for (int i = 0; i < kRounds; ++i) {
        auto record = cache.Lookup(sites[static_cast<std::size_t>(i + r) % sites.size()]);
        if (record == nullptr) continue;
        ++found;
        if (i % 64 == 0) kept.push_back(record);  // held across many replacements
        URLScanResultElement expected = Rating(record->id);
        expected.desc.reset();
        if (!(*record == expected)) ++inconsistent;
      }
      for (const auto& record : kept) {
        URLScanResultElement expected = Rating(record->id);
        expected.desc.reset();
        if (!(*record == expected)) ++inconsistent;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(inconsistent.load(), 0);
  EXPECT_GT(found.load(), 0);
}

}  // namespace
