#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileInfo;

// What the search dialog asks for.
struct SSearchQuery {
    std::int32_t m_nAndOr = 0;         // 0 AND, 1 OR
    std::string m_strSearchName;       // a part of the file name; empty: not asked
    std::int32_t m_nSizeRelation = 3;  // 0 at most, 1 equal, 2 at least, 3 not specified
    std::int32_t m_nSearchSize = 0;    // bytes, 0 to 2147483647
    std::string m_strSearchExt;        // the whole extension, without the dot; empty: not asked
};

// Finds registered records by a part of their name, their size and their
// extension. Under AND an empty field and "not specified" pass; under OR they
// add nothing. Texts compare byte for byte, so case counts.
class CSearch {
public:
    // One flag per record of `table`, 1 for a hit.
    [[nodiscard]] static std::vector<std::int32_t> FindHits(const CFileInfo& table,
                                                            const SSearchQuery& query);
    // The number a size text reads: "," left out, leading blanks skipped, an
    // optional sign, then digits (none read as 0); over the 64-bit range.
    [[nodiscard]] static std::int64_t SizeOf(std::string_view text);
};
