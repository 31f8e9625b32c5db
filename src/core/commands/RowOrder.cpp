#include "commands/RowOrder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "document/VelmoraDoc.h"
#include "format/Cp932Codec.h"
#include "format/FileInfo.h"
#include "io/RawBuffer.h"

namespace {

// One row's key for the text sort: eight of its bytes from the depth being
// sorted on (big-endian, zeros past its end, all bits turned round when
// descending), the whole key, and the row's place before the sort, which
// orders equal keys so that the sort is stable. Texts hold no NUL, so the
// zeros tell where a key ends.
struct SItem {
    std::uint64_t chunk;
    const unsigned char* text;
    std::uint32_t length;
    std::uint32_t place;
};

void loadChunk(SItem& item, std::size_t depth, bool descending) {
    std::uint64_t chunk = 0;
    if (depth + 8 <= item.length) [[likely]] {
        std::memcpy(&chunk, item.text + depth, 8);
        chunk = __builtin_bswap64(chunk);
    } else {
        for (std::size_t k = 0; k < 8; ++k) {
            chunk <<= 8;
            if (depth + k < item.length) {
                chunk |= item.text[depth + k];
            }
        }
    }
    item.chunk = descending ? ~chunk : chunk;
}

// How many items ahead the loops below ask for a text's bytes: the items are
// in an order the texts are not, so nearly every text read misses the cache,
// and asking early lets those misses overlap.
constexpr std::size_t kFetchAhead = 16;

void fetchText(const SItem& item, std::size_t depth) {
    __builtin_prefetch(item.text + std::min<std::size_t>(depth, item.length));
}

// Loads the chunks of `count` items at `depth`.
void loadChunks(SItem* items, std::size_t count, std::size_t depth, bool descending) {
    for (std::size_t k = 0; k < count; ++k) {
        if (k + kFetchAhead < count) {
            fetchText(items[k + kFetchAhead], depth);
        }
        loadChunk(items[k], depth, descending);
    }
}

// True when the keys of a chunk end inside it (its last byte is padding).
bool endsIn(std::uint64_t chunk, bool descending) {
    return ((descending ? ~chunk : chunk) & 0xFF) == 0;
}

// The order of two keys whose chunks at `depth` are equal and do not end
// there, from depth + 8 on, byte by byte; then their places.
bool lessAfter(const SItem& a, const SItem& b, std::size_t depth, bool descending) {
    for (std::size_t d = depth + 8;; ++d) {
        const int ca = d < a.length ? a.text[d] : -1;
        const int cb = d < b.length ? b.text[d] : -1;
        if (ca != cb) {
            return descending ? ca > cb : ca < cb;
        }
        if (ca < 0) {
            return a.place < b.place;
        }
    }
}

// Multikey quicksort (Bentley and Sedgewick) on eight bytes at a time: rows
// that share a long beginning (paths in one folder) meet that beginning once
// per eight bytes, in the array itself, instead of in every comparison.
void multikeySort(SItem* items, std::size_t count, std::size_t depth, bool descending) {
    while (count > 1) {
        if (count < 24) {
            std::sort(items, items + count, [&](const SItem& a, const SItem& b) {
                if (a.chunk != b.chunk) {
                    return a.chunk < b.chunk;
                }
                return endsIn(a.chunk, descending) ? a.place < b.place
                                                   : lessAfter(a, b, depth, descending);
            });
            return;
        }
        const std::uint64_t x = items[0].chunk;
        const std::uint64_t y = items[count / 2].chunk;
        const std::uint64_t z = items[count - 1].chunk;
        const std::uint64_t pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        // [0, lt) below the pivot, [lt, gt) equal to it, [gt, count) above.
        std::size_t lt = 0;
        std::size_t i = 0;
        std::size_t gt = count;
        while (i < gt) {
            const std::uint64_t c = items[i].chunk;
            if (c < pivot) {
                std::swap(items[lt++], items[i++]);
            } else if (c > pivot) {
                std::swap(items[i], items[--gt]);
            } else {
                ++i;
            }
        }
        multikeySort(items, lt, depth, descending);
        multikeySort(items + gt, count - gt, depth, descending);
        items += lt;
        count = gt - lt;
        if (endsIn(pivot, descending)) {
            // Equal keys: by their place.
            std::sort(items, items + count,
                      [](const SItem& a, const SItem& b) { return a.place < b.place; });
            return;
        }
        depth += 8;
        loadChunks(items, count, depth, descending);
    }
}

// Where the code page 932 keys of one part's texts are spelt: blocks that are
// never moved, so that keys point into them at once.
class CKeyArena {
public:
    // Room for a key of at most `bytes` bytes (and 8 bytes more).
    CKeyArena() = default;
    CKeyArena(const CKeyArena&) = delete;
    CKeyArena& operator=(const CKeyArena&) = delete;
    ~CKeyArena() {
        for (const auto& [block, size] : m_blocks) {
            LargePages::Free(block, size);
        }
    }
    char* Room(std::size_t bytes) {
        if (m_room < bytes + 8) {
            // Blocks of a large page each (see LargePages).
            const std::size_t size = std::max<std::size_t>(bytes + 8, std::size_t{2} << 20);
            m_blocks.reserve(m_blocks.size() + 1);
            m_blocks.emplace_back(static_cast<char*>(LargePages::Allocate(size)), size);
            m_at = m_blocks.back().first;
            m_room = size;
        }
        return m_at;
    }
    void Used(std::size_t bytes) {
        m_at += bytes;
        m_room -= bytes;
    }

private:
    std::vector<std::pair<char*, std::size_t>> m_blocks;
    char* m_at = nullptr;
    std::size_t m_room = 0;
};

// Sorts rows [begin, end) by their texts into `out` (end - begin items):
// ASCII texts are their own keys; the others are spelt in code page 932 into
// `arena`.
void sortPart(const CStringColumn& texts, const std::vector<std::int32_t>& rows, std::size_t begin,
              std::size_t end, bool descending, SItem* out, CKeyArena& arena) {
    const CCp932Codec& codec = CCp932Codec::Instance();
    // The texts are read in table order, which a sorted list has scattered:
    // reading them in their own order saves a cache miss a row.
    LargePageVector<std::int32_t> rowOfRecord(texts.size(), -1);
    for (std::size_t i = begin; i < end; ++i) {
        rowOfRecord[static_cast<std::size_t>(rows[i])] = static_cast<std::int32_t>(i);
    }
    for (std::size_t record = 0; record < rowOfRecord.size(); ++record) {
        if (record + kFetchAhead < rowOfRecord.size()) {
            texts.prefetch(record + kFetchAhead);
        }
        const std::int32_t row = rowOfRecord[record];
        if (row < 0) {
            continue;
        }
        std::string_view key = texts[record];
        if (!CCp932Codec::IsAscii(key)) {
            // A key is at most twice as long as its UTF-8 text.
            char* at = arena.Room(2 * key.size());
            const std::size_t length = codec.SortKeyInto(key, at);
            arena.Used(length);
            key = std::string_view(at, length);
        }
        SItem& item = out[static_cast<std::size_t>(row) - begin];
        item = {0, reinterpret_cast<const unsigned char*>(key.data()),
                static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(row)};
        loadChunk(item, 0, descending);
    }
    multikeySort(out, end - begin, 0, descending);
}

}  // namespace

std::uint64_t CRowOrder::NumberOf(std::string_view text) {
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c == ',') {
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

namespace {

// A row's number key and its place before the sort.
struct SNumberKey {
    std::uint64_t key;
    std::uint32_t place;
};

// Sorts the keys by number, equal numbers by place, which is the order they
// come in: a least-significant-digit radix sort, which keeps that order, over
// only the bits the keys use. `spare` holds as many keys as `keys`.
void radixSort(LargePageVector<SNumberKey>& keys, LargePageVector<SNumberKey>& spare) {
    std::uint64_t low = ~std::uint64_t{0};
    std::uint64_t high = 0;
    for (const SNumberKey& k : keys) {
        low = std::min(low, k.key);
        high = std::max(high, k.key);
    }
    if (keys.empty() || low == high) {
        return;
    }
    // Digits of at most 13 bits, as few as the bits need, all alike.
    const int bits = 64 - __builtin_clzll(high - low);
    const int passes = (bits + 12) / 13;
    const int digitBits = (bits + passes - 1) / passes;
    const std::size_t kBuckets = std::size_t{1} << digitBits;
    std::vector<std::size_t> counts(kBuckets);
    for (int shift = 0; shift < bits; shift += digitBits) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const SNumberKey& k : keys) {
            ++counts[(k.key - low) >> shift & (kBuckets - 1)];
        }
        std::size_t at = 0;
        for (std::size_t& c : counts) {
            const std::size_t here = c;
            c = at;
            at += here;
        }
        for (const SNumberKey& k : keys) {
            spare[counts[(k.key - low) >> shift & (kBuckets - 1)]++] = k;
        }
        keys.swap(spare);
    }
}

}  // namespace

void CRowOrder::Sort(const CFileInfo& table, std::vector<std::int32_t>& rows, int column,
                     bool descending) {
    const std::size_t n = rows.size();
    // The work arrays are on large pages: a million rows' worth is then a few
    // page faults instead of thousands. The order is copied into `rows` at
    // the end, whose memory is there already.
    LargePageVector<std::int32_t> sorted(n);
    if (column < 0 || column == CFileInfo::ColSize) {
        // Descending: the numbers turned round, so that equal ones still keep
        // their places in order.
        const std::uint64_t turn = descending ? ~std::uint64_t{0} : 0;
        LargePageVector<SNumberKey> keys(n);
        if (column < 0) {
            for (std::size_t i = 0; i < n; ++i) {
                keys[i] = {(static_cast<std::uint64_t>(rows[i]) + 1) ^ turn,
                           static_cast<std::uint32_t>(i)};
            }
        } else {
            // The size texts in table order, as in sortPart, a half of the
            // table on each of two threads.
            LargePageVector<std::int32_t> rowOfRecord(table.GetCount(), -1);
            for (std::size_t i = 0; i < n; ++i) {
                rowOfRecord[static_cast<std::size_t>(rows[i])] = static_cast<std::int32_t>(i);
            }
            const auto readSizes = [&](std::size_t begin, std::size_t end) {
                for (std::size_t record = begin; record < end; ++record) {
                    if (const std::int32_t row = rowOfRecord[record]; row >= 0) {
                        keys[static_cast<std::size_t>(row)] = {
                            NumberOf(table.m_aSize[record]) ^ turn,
                            static_cast<std::uint32_t>(row)};
                    }
                }
            };
            const std::size_t records = rowOfRecord.size();
            if (n >= 50000) {
                std::thread second(readSizes, records / 2, records);
                readSizes(0, records / 2);
                second.join();
            } else {
                readSizes(0, records);
            }
        }
        LargePageVector<SNumberKey> spare(n);
        radixSort(keys, spare);
        for (std::size_t i = 0; i < n; ++i) {
            sorted[i] = rows[keys[i].place];
        }
        std::copy(sorted.begin(), sorted.end(), rows.begin());
        return;
    }
    // Two halves sorted on two threads, then merged. The items are written
    // before they are read: no need to fill them first.
    const CStringColumn& texts = table.text(column);
    const std::size_t half = n / 2;
    const CLargePageArray<SItem> items(n);
    CKeyArena arenas[2];
    std::thread second;
    if (n >= 50000) {
        second = std::thread(
            [&] { sortPart(texts, rows, half, n, descending, items.get() + half, arenas[1]); });
    } else {
        sortPart(texts, rows, half, n, descending, items.get() + half, arenas[1]);
    }
    sortPart(texts, rows, 0, half, descending, items.get(), arenas[0]);
    if (second.joinable()) {
        second.join();
    }
    // The merge writes the rows straight away.
    const auto less = [descending](const SItem& a, const SItem& b) {
        const std::string_view ka(reinterpret_cast<const char*>(a.text), a.length);
        const std::string_view kb(reinterpret_cast<const char*>(b.text), b.length);
        const int order = descending ? kb.compare(ka) : ka.compare(kb);
        return order != 0 ? order < 0 : a.place < b.place;
    };
    std::size_t a = 0;
    std::size_t b = half;
    for (std::size_t out = 0; out < n; ++out) {
        if (a + kFetchAhead < half) {
            fetchText(items[a + kFetchAhead], 0);
        }
        if (b + kFetchAhead < n) {
            fetchText(items[b + kFetchAhead], 0);
        }
        const bool fromB = a == half || (b < n && less(items[b], items[a]));
        sorted[out] = rows[(fromB ? items[b++] : items[a++]).place];
    }
    std::copy(sorted.begin(), sorted.end(), rows.begin());
}

bool CRowOrder::MakeOrderDefault(CVelmoraDoc& doc, const std::vector<int>& rowNumbers) {
    const std::size_t count = doc.m_fileInfo.GetCount();
    if (doc.m_fileInfo.m_aName.size() == 0) {
        return false;
    }
    // Every record exactly once, or no record could be lost or doubled.
    std::vector<char> seen(count, 0);
    for (const int number : rowNumbers) {
        if (number < 1 || static_cast<std::size_t>(number) > count ||
            seen[static_cast<std::size_t>(number - 1)] != 0) {
            return false;
        }
        seen[static_cast<std::size_t>(number - 1)] = 1;
    }
    if (rowNumbers.size() != count) {
        return false;
    }
    // The pending table takes the former table, and the registered table is
    // made of its records in the new order, every column of the record with
    // it: only the text columns' indices are reordered while another thread
    // writes the former table to the undo file (both only read it); then the
    // registered table takes the texts over, and the pending table is left
    // empty. No text is copied.
    std::vector<std::size_t> records(rowNumbers.begin(), rowNumbers.end());
    for (std::size_t& record : records) {
        --record;
    }
    doc.m_pending.RemoveAllRecords();
    doc.m_pending.swap(doc.m_fileInfo);
    const CFileInfo& from = doc.m_pending;
    CFileInfo& to = doc.m_fileInfo;
    std::jthread snapshot([&doc, &from] { doc.SaveUndoSnapshotOf(from); });
    try {
        to.GatherReordered(from, records);
        // The file's forms go with the records: a trailer it was read with,
        // counts written in the long form.
        to.m_bFingerprintTrailer = from.m_bFingerprintTrailer;
        to.m_bPictureTrailer = from.m_bPictureTrailer;
        to.m_bDetailTrailer = from.m_bDetailTrailer;
        to.m_longCounts = from.m_longCounts;
    } catch (...) {
        // Out of memory half way: the catalog goes back as it was.
        snapshot.join();
        doc.m_fileInfo.RemoveAllRecords();
        doc.m_fileInfo.swap(doc.m_pending);
        throw;
    }
    snapshot.join();
    doc.m_fileInfo.AdoptTexts(doc.m_pending);
    doc.SetModifiedFlag(true);
    return true;
}
