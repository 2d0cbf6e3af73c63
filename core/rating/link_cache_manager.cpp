#include "core/rating/link_cache_manager.h"

#include <string_view>
#include <utility>

#include "platform/text/convert.h"

namespace {

constexpr std::string_view kHttpPrefix = "http://";
constexpr std::size_t kShortestSiteAddress = 9;

}  // namespace

LinkCacheManager::LinkCacheManager() = default;

LinkCacheManager::~LinkCacheManager() = default;

std::u16string LinkCacheManager::CacheKey(const std::u16string& address) {
  const std::string narrow = quorvia::Utf16ToUtf8(address);
  // The length and prefix tests use the UTF-8 form. An address that fails either test is returned
  // unchanged, so "" stays "" and cannot be cached.
  if (narrow.size() < kShortestSiteAddress || !narrow.starts_with(kHttpPrefix)) return address;
  const std::size_t start = kHttpPrefix.size();
  const std::size_t slash = narrow.find('/', start);
  // "/" is a single byte in UTF-8 and never part of a longer sequence, so
  // the cut always falls between whole characters.
  return quorvia::Utf8ToUtf16(std::string_view(narrow).substr(start, slash == std::string::npos ? std::string::npos
                                                                                                 : slash - start));
}

bool LinkCacheManager::Contains(const std::u16string& address) {
  SyncObject lock(this);
  const std::u16string key = CacheKey(address);
  return !key.empty() && m_cache.contains(key);
}

LinkCacheManager::Record LinkCacheManager::Lookup(const std::u16string& address) {
  SyncObject lock(this);
  const std::u16string key = CacheKey(address);
  if (key.empty()) return nullptr;
  const auto found = m_cache.find(key);
  if (found == m_cache.end()) return nullptr;
  const Stored& stored = found->second;
  auto record = std::make_shared<URLScanResultElement>();
  record->id = stored.id;
  record->SiteRating = stored.SiteRating;
  record->Downloads = stored.Downloads;
  record->Links = stored.Links;
  record->Emails = stored.Emails;
  record->Popups = stored.Popups;
  record->BrowserExploits = stored.BrowserExploits;
  return record;
}

void LinkCacheManager::Store(const std::u16string& address, const URLScanResultElement& rating) {
  // The fields are copied before the lock is taken, so the lock covers only the key and the map.
  const Stored stored{rating.id,    rating.SiteRating, rating.Downloads, rating.Links,
                      rating.Emails, rating.Popups,    rating.BrowserExploits};
  SyncObject lock(this);
  std::u16string key = CacheKey(address);
  if (key.empty()) return;
  // Records handed out earlier are the readers' own and stay as they were.
  m_cache.insert_or_assign(std::move(key), stored);
}
