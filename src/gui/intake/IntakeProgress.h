#pragma once

#include <QCoreApplication>
#include <QString>

#include "intake/IntakeWorker.h"

class QFontMetrics;

// The status bar's text for an intake in progress, made from the worker's
// counters:
//   "3 / 120"                                             paths taken / dropped
//   "3 / 120　フォルダを集計中: 15,234 ファイル　/home/…/photos"  during a folder total
//   "内容を確認中: 5 / 40"                                  fingerprints read / to read
//   "内容を記録中: 5 / 40"                                  the same, while recording them
//   "画像を確認中: 5 / 40"                                  pictures read / to read
// Numbers have digit grouping; the folder is shown as UTF-8, with U+FFFD for
// bytes that are not, and shortened in the middle, its last name kept whole
// as long as possible, to what is left of `width` pixels in `metrics`.
class CIntakeProgressText {
    Q_DECLARE_TR_FUNCTIONS(CIntakeProgressText)

public:
    [[nodiscard]] static QString Format(const CIntakeWorker::SProgress& progress,
                                        const QFontMetrics& metrics, int width);
    // What an intake came to, once merged: "追加: 20 件　スキップ: 18 件" (new
    // records added to the catalog, and those that were not), followed by
    // "読めない画像: 2 件" when a check by look met pictures it could not read
    // (damaged, or over a bound of the decoder).
    [[nodiscard]] static QString Report(std::size_t added, std::size_t skipped,
                                        std::size_t unreadablePictures = 0);
    // What "内容を記録" came to: "内容を記録: 12 件", followed by the records
    // whose files were "見つからない", "変更あり" or "読めない", when any were,
    // and the pictures it could not read ("読めない画像").
    [[nodiscard]] static QString RecordReport(const CRecordPrints::SCounts& counts);
};
