#include "commands/RowOrder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "catalog/Cp932Codec.h"
#include "catalog/FileInfo.h"
#include "catalog/VelmoraDoc.h"

namespace {

// The first eight bytes of a key as one number, so that most comparisons are
// one integer comparison.
std::uint64_t prefixOf(std::string_view key) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix <<= 8;
        if (i < key.size()) {
            prefix |= static_cast<unsigned char>(key[i]);
        }
    }
    return prefix;
}

template <typename Key, typename Less>
void sortBy(std::vector<std::int32_t>& rows, std::vector<Key>& keys, Less less, bool descending) {
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(i);
    }
    if (descending) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less(keys[b], keys[a]); });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less(keys[a], keys[b]); });
    }
    std::vector<std::int32_t> sorted(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted[i] = rows[order[i]];
    }
    rows.swap(sorted);
}

struct STextKey {
    std::uint64_t prefix;
    std::string_view text;
};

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

void CRowOrder::Sort(const CFileInfo& table, std::vector<std::int32_t>& rows, int column,
                     bool descending) {
    const std::size_t n = rows.size();
    if (column < 0 || column == CFileInfo::ColSize) {
        std::vector<std::uint64_t> keys(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto record = static_cast<std::size_t>(rows[i]);
            keys[i] = column < 0 ? record + 1 : NumberOf(table.m_aSize[record]);
        }
        sortBy(rows, keys, std::less<>(), descending);
        return;
    }
    // ASCII texts are their own keys; the others are spelt in code page 932
    // into one buffer, and their views taken once it stops growing.
    const CStringColumn& texts = table.text(column);
    const CCp932Codec& codec = CCp932Codec::Instance();
    std::string arena;
    std::vector<std::size_t> start(n, std::string::npos);
    std::vector<std::size_t> length(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view text = texts[static_cast<std::size_t>(rows[i])];
        if (!CCp932Codec::IsAscii(text)) {
            start[i] = arena.size();
            codec.SortKeyAppend(text, arena);
            length[i] = arena.size() - start[i];
        }
    }
    std::vector<STextKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view key = start[i] == std::string::npos
                                         ? texts[static_cast<std::size_t>(rows[i])]
                                         : std::string_view(arena).substr(start[i], length[i]);
        keys[i] = {prefixOf(key), key};
    }
    sortBy(
        rows, keys,
        [](const STextKey& a, const STextKey& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            return a.text < b.text;
        },
        descending);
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
    doc.SaveUndoSnapshot();
    // The pending table holds the former order while the table is rebuilt.
    doc.m_pending.RemoveAllRecords();
    doc.m_pending.AppendAll(doc.m_fileInfo);
    doc.m_fileInfo.RemoveAllRecords();
    for (const int number : rowNumbers) {
        doc.m_fileInfo.AppendRecord(doc.m_pending, static_cast<std::size_t>(number - 1));
    }
    doc.SetModifiedFlag(true);
    return true;
}
