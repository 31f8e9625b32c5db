// Duplicate matching: 10,000 pending against 1,000,000 registered records on
// name and size, and the same join against the plain pair scan on a smaller size.

#include <benchmark/benchmark.h>

#include <map>

#include "BenchData.h"
#include "catalog/VelmoraDoc.h"
#include "matching/DuplicateMatcher.h"
#include "settings/MatchCriteria.h"

namespace {

CMatchCriteria NameAndSize() {
    CMatchCriteria c;
    c.m_bByName = c.m_bBySize = 1;
    return c;
}

CVelmoraDoc& Doc(std::size_t registered, std::size_t pending) {
    static std::map<std::pair<std::size_t, std::size_t>, CVelmoraDoc> docs;
    auto [it, fresh] = docs.try_emplace({registered, pending});
    if (fresh) {
        it->second.m_fileInfo = MakeBenchCatalog(registered);
        it->second.m_pending = MakeBenchPending(it->second.m_fileInfo, pending, 0.3);
    }
    return it->second;
}

void BM_HashJoinPending(benchmark::State& state) {
    CVelmoraDoc& doc =
        Doc(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const CMatchCriteria c = NameAndSize();
    for (auto _ : state) {
        CDuplicateMatcher::FindPendingDuplicates(doc, c);
        benchmark::DoNotOptimize(doc.m_dupFlags.data());
    }
}
BENCHMARK(BM_HashJoinPending)
    ->Args({1000000, 10000})
    ->Args({100000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_HashJoinRegistered(benchmark::State& state) {
    CVelmoraDoc& doc =
        Doc(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const CMatchCriteria c = NameAndSize();
    for (auto _ : state) {
        CDuplicateMatcher::FindRegisteredDuplicates(doc, c);
        benchmark::DoNotOptimize(doc.m_dupFlags.data());
    }
}
BENCHMARK(BM_HashJoinRegistered)->Args({1000000, 10000})->Unit(benchmark::kMillisecond);

void BM_NestedScanPending(benchmark::State& state) {
    CVelmoraDoc& doc =
        Doc(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const CMatchCriteria c = NameAndSize();
    for (auto _ : state) {
        auto flags = CDuplicateMatcher::NestedScanFlags(doc.m_pending, doc.m_fileInfo, c, true);
        benchmark::DoNotOptimize(flags.data());
    }
}
BENCHMARK(BM_NestedScanPending)->Args({100000, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
