// Duplicate matching: 10,000 pending against 1,000,000 registered records on
// name and size, and the same join against the plain pair scan on a smaller
// size; and 10,000 new pictures against 1,000,000 registered picture
// fingerprints (似た画像), the index built in each run.

#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "BenchData.h"
#include "document/VelmoraDoc.h"
#include "matching/DuplicateMatcher.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureLookup.h"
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

// Random picture fingerprints on every record; half of the pending ones near
// copies (up to 16 bits off) of registered ones.
CVelmoraDoc& PictureDoc(std::size_t registered, std::size_t pending) {
    static std::map<std::pair<std::size_t, std::size_t>, CVelmoraDoc> docs;
    auto [it, fresh] = docs.try_emplace({registered, pending});
    if (fresh) {
        CVelmoraDoc& doc = it->second;
        doc.m_fileInfo = MakeBenchCatalog(registered);
        doc.m_pending = MakeBenchPending(doc.m_fileInfo, pending, 0.3);
        std::mt19937_64 random(5);
        std::vector<SPictureHash> prints(registered);
        for (std::size_t j = 0; j < registered; ++j) {
            prints[j] = {random(), random()};
            doc.m_fileInfo.SetPicture(j, prints[j].ToBytes());
        }
        for (std::size_t i = 0; i < doc.m_pending.GetCount(); ++i) {
            SPictureHash h{random(), random()};
            if (i % 2 == 0) {
                h = prints[random() % registered];
                for (int k = static_cast<int>(random() % 17); k > 0; --k) {
                    const auto bit = static_cast<unsigned>(random() % 128);
                    (bit < 64 ? h.high : h.low) ^= std::uint64_t{1} << (bit % 64);
                }
            }
            doc.m_pending.SetPicture(i, h.ToBytes());
        }
    }
    return it->second;
}

void BM_PictureJoinPending(benchmark::State& state) {
    CVelmoraDoc& doc = PictureDoc(static_cast<std::size_t>(state.range(0)),
                                  static_cast<std::size_t>(state.range(1)));
    CMatchCriteria c;
    c.m_bByPicture = 1;
    for (auto _ : state) {
        CDuplicateMatcher::FindPendingDuplicates(doc, c);
        benchmark::DoNotOptimize(doc.m_dupFlags.data());
    }
}
BENCHMARK(BM_PictureJoinPending)->Args({1000000, 10000})->Unit(benchmark::kMillisecond);

// The same catalog, with each new picture looked up as a check does: 17
// views (eight orientations, nine guesses of a cut), each with 18 weak bits
// of 128 and a threshold of 15; the upright view is the fingerprint. The
// index is built from the catalog's column in every run, and the lookups are
// shared out to the processor's cores.
void BM_PictureJoinLookups(benchmark::State& state) {
    CVelmoraDoc& doc = PictureDoc(static_cast<std::size_t>(state.range(0)),
                                  static_cast<std::size_t>(state.range(1)));
    CVelmoraDoc looked;
    looked.m_fileInfo = doc.m_fileInfo;
    looked.m_pending = doc.m_pending;
    std::mt19937_64 random(6);
    for (std::size_t i = 0; i < looked.m_pending.GetCount(); ++i) {
        SPictureLookup lookup;
        for (SPictureView& view : lookup.views) {
            view.bits = {random(), random()};
            SPictureHash weak{};
            for (int k = 0; k < 18; ++k) {
                const auto bit = static_cast<unsigned>(random() % 128);
                (bit < 64 ? weak.high : weak.low) |= std::uint64_t{1} << (bit % 64);
            }
            view.strong = {~weak.high, ~weak.low};
            view.threshold = 15;
        }
        lookup.views[0].bits = *SPictureHash::FromBytes(looked.m_pending.Picture(i));
        looked.m_pending.SetPictureLookup(i, lookup.ToBytes());
    }
    CMatchCriteria c;
    c.m_bByPicture = 1;
    for (auto _ : state) {
        CDuplicateMatcher::FindPendingDuplicates(looked, c);
        benchmark::DoNotOptimize(looked.m_dupFlags.data());
    }
}
BENCHMARK(BM_PictureJoinLookups)
    ->Args({1000000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
