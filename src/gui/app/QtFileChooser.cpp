#include "app/QtFileChooser.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "shared/UrlPaths.h"

namespace {

const char* const kFilter = "Velmora Files (*.vlm)";

struct SAnswer {
    std::string path;  // empty: cancelled
    int filter = 0;    // the index of the filter chosen
};

// `filters` with their extensions, the first one chosen at the start. An empty
// title leaves the one Qt gives the dialog.
SAnswer run(QFileDialog::AcceptMode mode, const QString& proposed,
            const std::vector<std::pair<QString, QString>>& filters, const QString& title = {}) {
    QFileDialog dialog(QApplication::activeWindow());
    if (!title.isEmpty()) {
        dialog.setWindowTitle(title);
    }
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    QStringList names;
    for (const auto& filter : filters) {
        names << filter.first;
    }
    dialog.setNameFilters(names);
    dialog.setDefaultSuffix(filters.front().second);
    // The extension a name typed without one gets follows the filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &filters](const QString& chosen) {
                         for (const auto& filter : filters) {
                             if (filter.first == chosen) {
                                 dialog.setDefaultSuffix(filter.second);
                             }
                         }
                     });
    dialog.setDirectory(QDir::current());
    if (!proposed.isEmpty()) {
        dialog.selectFile(proposed);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) {
        return {};
    }
    SAnswer answer;
    answer.filter = std::max<int>(0, static_cast<int>(names.indexOf(dialog.selectedNameFilter())));
    // A native dialog answers with exact URLs. Qt's own has decoded the names it
    // lists, bytes that are not UTF-8 becoming U+FFFD; their bytes are found
    // again on disk.
    const QUrl url = dialog.selectedUrls().constFirst();
    answer.path = CUrlPaths::FromUrl(url).value_or(std::string());
    if (answer.path.find("\xEF\xBF\xBD") != std::string::npos &&
        ::access(answer.path.c_str(), F_OK) != 0) {
        answer.path = CUrlPaths::FromDecoded(url.toLocalFile());
    }
    return answer;
}

std::vector<std::pair<QString, QString>> catalogFilter() {
    return {{QString::fromUtf8(kFilter), QStringLiteral("vlm")}};
}

}  // namespace

const char* const CQtFileChooser::kExportTitle = QT_TRANSLATE_NOOP("CQtFileChooser", "エクスポート");
const char* const CQtFileChooser::kExportFilters[2] = {"CSV Files (*.csv)", "JSON Files (*.json)"};

std::string CQtFileChooser::AskOpenPath() {
    return run(QFileDialog::AcceptOpen, {}, catalogFilter()).path;
}

std::string CQtFileChooser::AskSavePath(const std::string& suggestedName) {
    return run(QFileDialog::AcceptSave, CUrlPaths::Display(suggestedName), catalogFilter()).path;
}

CFileChooser::SExportTarget CQtFileChooser::AskExportPath(const std::string& suggestedName) {
    std::vector<std::pair<QString, QString>> filters;
    for (const EExportFormat format : {EExportFormat::Csv, EExportFormat::Json}) {
        filters.emplace_back(QString::fromUtf8(kExportFilters[static_cast<int>(format)]),
                             QString::fromUtf8(CCatalogExport::Extension(format)));
    }
    SAnswer answer = run(QFileDialog::AcceptSave, CUrlPaths::Display(suggestedName), filters,
                         QCoreApplication::translate("CQtFileChooser", kExportTitle));
    return {std::move(answer.path), answer.filter == 1 ? EExportFormat::Json : EExportFormat::Csv};
}
