// The link cache's heap per stored site (counter bytes_per_site) beside the
// least a site can take (bytes_of_fields): the fields of its rating that the
// cache keeps (all but the description) and its key.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "core/rating/link_cache_manager.h"
#include "platform/text/convert.h"

namespace {

std::u16string Address(int i) { return u"http://www.site" + quorvia::Utf8ToUtf16(std::to_string(i)) + u".example/page"; }

void CacheMemory(benchmark::State& state) {
  const int sites = static_cast<int>(state.range(0));
  URLScanResultElement record;
  record.SiteRating = 1;
  double per_site = 0;
  double key_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto cache = std::make_unique<LinkCacheManager>();
    malloc_trim(0);
    const std::size_t before = mallinfo2().uordblks;
    key_bytes = 0;
    state.ResumeTiming();
    for (int i = 0; i < sites; ++i) {
      cache->Store(Address(i), record);
    }
    state.PauseTiming();
    for (int i = 0; i < sites; ++i) {
      key_bytes += static_cast<double>(LinkCacheManager::CacheKey(Address(i)).size() * sizeof(char16_t));
    }
    per_site = static_cast<double>(mallinfo2().uordblks - before) / sites;
    cache.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_site"] = per_site;
  constexpr std::size_t kFields = 3 * sizeof(int) + 2 * sizeof(RatingStruct) + 2 * sizeof(bool);  // id, rating, e-mails
  state.counters["bytes_of_fields"] = static_cast<double>(kFields) + key_bytes / sites;
}
BENCHMARK(CacheMemory)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
