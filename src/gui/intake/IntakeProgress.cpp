/*
 * Turns the intake's counters into one line of status text, and the counts of a finished run into
 * a closing report. Format picks the phase from the worker's flags and returns early for the
 * phases that count files. Otherwise it shows the paths taken and, while a folder is being
 * totalled, fits that folder's path into the pixels left over. Nothing here keeps state or changes
 * the progress it reads.
 */
#include "intake/IntakeProgress.h"

#include <cstdint>
#include <string>

#include <QFontMetrics>

#include "capture/RecordCapture.h"
#include "shared/UrlPaths.h"

namespace {

// The fields of the text are set apart by an ideographic space.
const QString kGap = QStringLiteral("\u3000");

QString grouped(std::uint64_t number) {
    std::string text = std::to_string(number);
    CRecordCapture::InsertDigitGrouping(text);
    return QString::fromStdString(text);
}

QString fraction(std::uint64_t done, std::uint64_t of) {
    return grouped(done) + QStringLiteral(" / ") + grouped(of);
}

// `path` in at most `width` pixels: whole when it fits, otherwise cut in the
// middle so that its last name stays whole ("/home/u…/photos"), or, when even
// that is too long, the end of the last name ("…otos"); empty without room.
QString fitPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString leaf = path.mid(slash < 0 ? 0 : slash);  // with its slash
    const int leafWidth = metrics.horizontalAdvance(leaf);
    // No slash, or one at index 0, leaves no parent to shorten, and a leaf that does not fit
    // beside the ellipsis leaves no room for one. Both cases cut from the left instead.
    if (slash <= 0 || leafWidth + metrics.horizontalAdvance(QStringLiteral("…")) > width) {
        return metrics.elidedText(path, Qt::ElideLeft, width);
    }
    // The parent gets what the leaf leaves: with a width of 200 and a leaf "/photos" of 60,
    // "/home/user" is elided to 140 and the leaf is appended whole.
    return metrics.elidedText(path.left(slash), Qt::ElideRight, width - leafWidth) + leaf;
}

// The pictures that could not be read, when there were any.
QString unreadablePicturesText(std::size_t pictures) {
    if (pictures == 0) {
        return {};
    }
    return CIntakeProgressText::tr("　読めない画像: %1 件").arg(grouped(pictures));
}

}  // namespace

// The order of the tests matters: the worker leaves readingContent set when it goes on to the
// pictures, so readingPictures must be tested first. The relaxed loads may pair a done count with
// a total from a slightly different moment, which is harmless for display.
QString CIntakeProgressText::Format(const CIntakeWorker::SProgress& progress,
                                    const QFontMetrics& metrics, int width) {
    if (progress.recordingContent.load(std::memory_order_relaxed)) {
        return tr("内容を記録中: %1")
            .arg(fraction(progress.content.filesDone.load(std::memory_order_relaxed),
                          progress.content.filesToDo.load(std::memory_order_relaxed)));
    }
    if (progress.readingPictures.load(std::memory_order_relaxed)) {
        return tr("画像を確認中: %1")
            .arg(fraction(progress.pictures.filesDone.load(std::memory_order_relaxed),
                          progress.pictures.filesToDo.load(std::memory_order_relaxed)));
    }
    if (progress.readingContent.load(std::memory_order_relaxed)) {
        return tr("内容を確認中: %1")
            .arg(fraction(progress.content.filesDone.load(std::memory_order_relaxed),
                          progress.content.filesToDo.load(std::memory_order_relaxed)));
    }
    QString text =
        fraction(progress.pathsTaken.load(std::memory_order_relaxed), progress.pathsDropped);
    std::string folder;
    std::uint64_t files = 0;
    if (progress.capture.CurrentFolder(folder, files)) {
        text += tr("　フォルダを集計中: %1 ファイル").arg(grouped(files));
        // The gap is measured along with the text, since it is added only when some path fits.
        const QString path = fitPath(CUrlPaths::Display(folder), metrics,
                                     width - metrics.horizontalAdvance(text + kGap));
        if (!path.isEmpty()) {
            text += kGap + path;
        }
    }
    return text;
}

QString CIntakeProgressText::RecordReport(const CRecordPrints::SCounts& counts) {
    QString text = tr("内容を記録: %1 件").arg(grouped(counts.read));
    if (counts.missing != 0) {
        text += tr("　見つからない: %1 件").arg(grouped(counts.missing));
    }
    if (counts.changed != 0) {
        text += tr("　変更あり: %1 件").arg(grouped(counts.changed));
    }
    if (counts.unreadable != 0) {
        text += tr("　読めない: %1 件").arg(grouped(counts.unreadable));
    }
    return text + unreadablePicturesText(counts.unreadablePictures.size());
}

QString CIntakeProgressText::Report(std::size_t added, std::size_t skipped,
                                   std::size_t unreadablePictures) {
    return tr("追加: %1 件　スキップ: %2 件").arg(grouped(added), grouped(skipped)) +
           unreadablePicturesText(unreadablePictures);
}
