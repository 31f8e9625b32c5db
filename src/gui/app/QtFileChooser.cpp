#include "app/QtFileChooser.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "shared/UrlPaths.h"

namespace {

const char* const kFilter = "Velmora Files (*.vlm)";

std::string run(QFileDialog::AcceptMode mode, const QString& proposed) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(kFilter));
    dialog.setDefaultSuffix(QStringLiteral("vlm"));
    dialog.setDirectory(QDir::current());
    if (!proposed.isEmpty()) {
        dialog.selectFile(proposed);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) {
        return {};
    }
    // A native dialog answers with exact URLs. Qt's own has decoded the names it
    // lists, bytes that are not UTF-8 becoming U+FFFD; their bytes are found
    // again on disk.
    const QUrl url = dialog.selectedUrls().constFirst();
    std::string path = CUrlPaths::FromUrl(url).value_or(std::string());
    if (path.find("\xEF\xBF\xBD") != std::string::npos && ::access(path.c_str(), F_OK) != 0) {
        path = CUrlPaths::FromDecoded(url.toLocalFile());
    }
    return path;
}

}  // namespace

std::string CQtFileChooser::AskOpenPath() {
    return run(QFileDialog::AcceptOpen, {});
}

std::string CQtFileChooser::AskSavePath(const std::string& suggestedName) {
    return run(QFileDialog::AcceptSave, CUrlPaths::Display(suggestedName));
}
