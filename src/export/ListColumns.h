#pragma once

#include <array>
#include <string>

#include "format/FileInfo.h"
#include "texts/Translation.h"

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
    {VLM_TRANSLATE_NOOP("ListColumns", "No."), kRecordNumber},
    {VLM_TRANSLATE_NOOP("ListColumns", "ファイル名"), CFileInfo::ColName},
    {VLM_TRANSLATE_NOOP("ListColumns", "サイズ（バイト）"), CFileInfo::ColSize},
    {VLM_TRANSLATE_NOOP("ListColumns", "拡張子"), CFileInfo::ColExt},
    {VLM_TRANSLATE_NOOP("ListColumns", "属性"), CFileInfo::ColAttr},
    {VLM_TRANSLATE_NOOP("ListColumns", "作成時刻"), CFileInfo::ColCreated},
    {VLM_TRANSLATE_NOOP("ListColumns", "最終アクセス時刻"), CFileInfo::ColAccessed},
    {VLM_TRANSLATE_NOOP("ListColumns", "最終書き込み時刻"), CFileInfo::ColWritten},
    {VLM_TRANSLATE_NOOP("ListColumns", "ファイルパス"), CFileInfo::ColPath},
}};

// The list draws a record's tick as a box in its "No." cell and has no column
// of its own for it; an export writes it in a last column of this title.
inline constexpr const char* kCheckTitle = VLM_TRANSLATE_NOOP("ListColumns", "チェック");

// A title above in the language the program speaks (the CSV is made for
// people's spreadsheets, so its titles follow the language as the list's do).
inline std::string Tr(const char* title) { return Translation::Translate("ListColumns", title); }

}  // namespace ListColumns
