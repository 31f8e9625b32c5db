#pragma once

#include <string>
#include <string_view>

#include "texts/Translation.h"

// Texts the program shows, shared by the desktop program and the command-line tool.
namespace Msg {
inline constexpr const char* kAppTitle = "Velmora";
inline constexpr const char* kError = VLM_TRANSLATE_NOOP("Msg", "エラーが発生しました。");
inline constexpr const char* kNotFound = VLM_TRANSLATE_NOOP("Msg", "%1 が見つかりませんでした。");
inline constexpr const char* kAccessDenied = VLM_TRANSLATE_NOOP("Msg", "%1 へのアクセスは拒否されました。");
inline constexpr const char* kSharingViolation = VLM_TRANSLATE_NOOP("Msg", "%1 へのアクセス中に共有違反が発生しました。");
inline constexpr const char* kBadFormat = VLM_TRANSLATE_NOOP("Msg", "予期しないファイル形式です。");
inline constexpr const char* kOpenFailed = VLM_TRANSLATE_NOOP("Msg", "ドキュメントを開くことに失敗しました。");
inline constexpr const char* kSaveFailed = VLM_TRANSLATE_NOOP("Msg", "ドキュメントの保存に失敗しました。");
inline constexpr const char* kSaveChanges = VLM_TRANSLATE_NOOP("Msg", "%1 への変更を保存しますか?");
inline constexpr const char* kOutOfMemory = VLM_TRANSLATE_NOOP("Msg", "メモリ不足エラーです。");
inline constexpr const char* kUntitled = VLM_TRANSLATE_NOOP("Msg", "無題");
inline constexpr const char* kFolder = "フォルダ";  // the attribute text of a folder record

// The row commands.
inline constexpr const char* kSelectToDelete = VLM_TRANSLATE_NOOP("Msg", "削除するアイテムを選択してください。");
inline constexpr const char* kAskMoveToTrash = VLM_TRANSLATE_NOOP("Msg", "%1\n　をごみ箱へ移動しますがよろしいですか？");
inline constexpr const char* kAskDeleteCompletely = VLM_TRANSLATE_NOOP("Msg", "%1\n　を完全削除しますがよろしいですか？");
inline constexpr const char* kTickOne = VLM_TRANSLATE_NOOP("Msg", "最低でも一つチェックしてください。");
inline constexpr const char* kSelectItem = VLM_TRANSLATE_NOOP("Msg", "アイテムを選択してください。");
inline constexpr const char* kSelectOnlyOne = VLM_TRANSLATE_NOOP("Msg", "アイテムを一つだけ選択してください。");
inline constexpr const char* kSelectFile = VLM_TRANSLATE_NOOP("Msg", "ファイルを選択してください。");
inline constexpr const char* kFileMissing = VLM_TRANSLATE_NOOP("Msg", "ファイルが存在しませんでした。");
inline constexpr const char* kAskRemoveGone =
    VLM_TRANSLATE_NOOP("Msg", "ファイル：%1　は存在しませんでした。\nリストから削除しますか？");
inline constexpr const char* kNotAnInteger = VLM_TRANSLATE_NOOP("Msg", "整数を入力してください。");
// A drop, or a catalog to open, while dropped files are still being taken in.
inline constexpr const char* kIntakeBusy =
    VLM_TRANSLATE_NOOP("Msg", "ファイルを読み込み中です。読み込みが終わってから、もう一度お試しください。");
// A catalog that another program (a second window, velmora-cli) is writing.
inline constexpr const char* kCatalogBusy =
    VLM_TRANSLATE_NOOP("Msg", "%1 は他のプログラムが書き込み中です。しばらくしてから、もう一度お試しください。");
// Saving over a catalog that another program has written since it was opened
// here: はい overwrites, いいえ saves under a new name, キャンセル saves nothing.
inline constexpr const char* kChangedOnDisk =
    VLM_TRANSLATE_NOOP("Msg", "%1 は、開いた後に他のプログラムによって変更されています。\n"
    "上書きすると、その変更は失われます。\n\n"
    "上書きしますか?\n"
    "（「いいえ」で別の名前で保存します）");
// Drives: a record's drive that is not mounted now, or is.
inline constexpr const char* kNotConnected = VLM_TRANSLATE_NOOP("Msg", "未接続");
inline constexpr const char* kConnected = VLM_TRANSLATE_NOOP("Msg", "接続中");
inline constexpr const char* kUnknownDrive = VLM_TRANSLATE_NOOP("Msg", "不明");
// The end of an update that left records of drives that are not connected
// as they were; %1 is one line per drive: its name and its records.
inline constexpr const char* kDrivesNotConnected =
    VLM_TRANSLATE_NOOP("Msg", "次のドライブが接続されていないため、そのファイルのレコードは更新せず、そのまま残しました。\n%1");
// Further catalogs named for checks that could not be read; %1 is one line
// per catalog: its path and why.
inline constexpr const char* kOthersLeftOut =
    VLM_TRANSLATE_NOOP("Msg", "次のカタログは読めなかったため、照合に使いませんでした。\n%1");
// One line of that list: the drive's name, then its records' count.
inline constexpr const char* kDriveRecords = VLM_TRANSLATE_NOOP("Msg", "%1（%2 件）");

// `text`, one of the marked texts above, in the language the program speaks.
inline std::string Tr(const char* text) { return Translation::Translate("Msg", text); }

// `text` with its first "%1" replaced by `arg`, byte for byte.
inline std::string Format(std::string_view text, std::string_view arg) {
    const auto at = text.find("%1");
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size() + arg.size());
    result.append(text.substr(0, at)).append(arg).append(text.substr(at + 2));
    return result;
}
// `text` with its first "%1" and "%2" replaced by `first` and `second`
// (a "%2" inside `first` stays as it is).
inline std::string Format(std::string_view text, std::string_view first, std::string_view second) {
    const auto at = text.find("%2");
    if (at == std::string_view::npos) {
        return Format(text, first);
    }
    return Format(text.substr(0, at), first)
        .append(second)
        .append(Format(text.substr(at + 2), first));
}
}  // namespace Msg
