#pragma once

#include <functional>
#include <vector>

class CFileInfo;
class QAbstractItemView;

// The selected rows of a report list as the row commands take them; the main
// list and the check result dialog both use these.
class CListRows {
public:
    // The numbers the selected rows show (`rowNumber` gives a row's), from the
    // top of the list down.
    [[nodiscard]] static std::vector<int> SelectedNumbers(const QAbstractItemView& list,
                                                          const std::function<int(int)>& rowNumber);
    // How many rows are selected, counted from the selection's ranges, so that
    // a million selected rows cost no more than one.
    [[nodiscard]] static int SelectedRowCount(const QAbstractItemView& list);
    // Selects every row; the focus mark ends on the last one. Nothing happens
    // on an empty list.
    static void SelectAll(QAbstractItemView& list);
    // Puts the paths of the records numbered `numbers` in `table` on the
    // clipboard as a file list; nothing when none of them is a record.
    static void CopyPaths(const CFileInfo& table, const std::vector<int>& numbers);
};
