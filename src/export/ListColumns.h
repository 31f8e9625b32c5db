#pragma once

#include <array>

#include "format/FileInfo.h"

// The main list's columns, left to right: the title each one shows and the
// table column whose texts it shows. The list and the exports of a catalog
// take their titles from here, so a file written from the list is headed
// exactly as the list is.
struct SListColumn {
    const char* title;
    int tableColumn;  // a CFileInfo::Column, or kRecordNumber
};

namespace ListColumns {

// The column that shows the record's 1-based number rather than a text.
inline constexpr int kRecordNumber = -1;

inline constexpr std::array<SListColumn, 9> kColumns = {{
    {"No.", kRecordNumber},
    {"ファイル名", CFileInfo::ColName},
    {"サイズ（バイト）", CFileInfo::ColSize},
    {"拡張子", CFileInfo::ColExt},
    {"属性", CFileInfo::ColAttr},
    {"作成時刻", CFileInfo::ColCreated},
    {"最終アクセス時刻", CFileInfo::ColAccessed},
    {"最終書き込み時刻", CFileInfo::ColWritten},
    {"ファイルパス", CFileInfo::ColPath},
}};

// The list draws a record's tick as a box in its "No." cell and has no column
// of its own for it; an export writes it in a last column of this title.
inline constexpr const char* kCheckTitle = "チェック";

}  // namespace ListColumns
