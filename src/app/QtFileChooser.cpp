/*
 * Asks for a catalog path with a modal file dialog; opening and saving share one helper and differ
 * in accept mode, file mode and proposed name. Paths cross between Qt's strings and the file
 * system's bytes through QFile's name encoding, and an empty string means that nothing was chosen.
 */
#include "app/QtFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>

namespace {

const char* const kFilter = "Velmora Files (*.vlm)";

std::string run(QFileDialog::AcceptMode mode, const QString& proposed) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(kFilter));
    // Added when the typed name has no suffix: "list" comes back as "list.vlm".
    dialog.setDefaultSuffix(QStringLiteral("vlm"));
    dialog.setDirectory(QDir::current());
    if (!proposed.isEmpty()) {
        dialog.selectFile(proposed);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    const QByteArray bytes = QFile::encodeName(dialog.selectedFiles().constFirst());
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

std::string CQtFileChooser::AskOpenPath() {
    return run(QFileDialog::AcceptOpen, {});
}

std::string CQtFileChooser::AskSavePath(const std::string& suggestedName) {
    return run(QFileDialog::AcceptSave,
               QFile::decodeName(QByteArray::fromStdString(suggestedName)));
}
