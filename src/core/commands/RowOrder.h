#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class CFileInfo;
class CVelmoraDoc;

// The two ways of ordering a catalog: sorting the rows the list shows (the
// table keeps its order), and making the rows' order the table's own.
class CRowOrder {
public:
    // Sorts `rows` (record indices, in the list's order) by one column: -1 for
    // the record number, CFileInfo::ColSize by the number the size text reads,
    // any other text column by the code page 932 bytes of its texts (ASCII
    // capitals before small letters, kana and kanji in code page order).
    // Rows that compare equal keep their order. Keys are made once per sort.
    static void Sort(const CFileInfo& table, std::vector<std::int32_t>& rows, int column,
                     bool descending);

    // The number a size or row-number text reads: "," left out, the leading
    // decimal digits (none read as 0), over the full 64-bit range.
    [[nodiscard]] static std::uint64_t NumberOf(std::string_view text);

    // "この順番をデフォルトにする": the registered table takes the order of
    // `rowNumbers` (the numbers the list's rows show, from the top down). It must
    // name every record once; otherwise, and for an empty catalog, nothing
    // changes (false). Undoable; marks the catalog modified.
    static bool MakeOrderDefault(CVelmoraDoc& doc, const std::vector<int>& rowNumbers);
};
