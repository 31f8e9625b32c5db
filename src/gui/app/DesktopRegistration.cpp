#include "app/DesktopRegistration.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include "texts/Messages.h"

// The resources of a static library are linked in only when asked for.
static void initDesktopResources() {
    Q_INIT_RESOURCE(desktop);
    Q_INIT_RESOURCE(desktop_icons);
}

namespace {

const char* const kDesktopEntryName = "io.github.velmora.Velmora.desktop";
const char* const kDesktopEntry = "applications/io.github.velmora.Velmora.desktop";
// The entry's name before it took the AppStream id: a registration of an
// older version left it, and it would be a second, stale entry.
const char* const kOldDesktopEntry = "applications/velmora.desktop";
const char* const kMimePackage = "mime/packages/velmora.xml";
const char* const kIconTheme = "icons/hicolor/";
// The theme's icons, compiled in below this folder as the theme lays them out.
const char* const kIconResources = ":/desktop/icons";

// Why a registration is refused.
const char* const kDataHomeNotUtf8 = QT_TRANSLATE_NOOP(
    "CDesktopRegistration",
    "データフォルダ %1 の名前が UTF-8 の文字列ではないため、登録できません。"
    "XDG_DATA_HOME に UTF-8 の名前のフォルダを指定してください。");
const char* const kProgramNotUtf8 = QT_TRANSLATE_NOOP(
    "CDesktopRegistration",
    "このプログラムのパス %1 が UTF-8 の文字列ではないため、"
    "デスクトップエントリに書けません。登録しませんでした。"
    "UTF-8 の名前のフォルダに置いてから登録してください。");
const char* const kProgramHasPercent = QT_TRANSLATE_NOOP(
    "CDesktopRegistration",
    "このプログラムのパス %1 に「%」が含まれているため、"
    "デスクトップはこのプログラムを起動できません。登録しませんでした。"
    "「%」を含まないフォルダに置いてから登録してください。");

// A refusal above in the language the program speaks.
std::string translated(const char* text) {
    return QCoreApplication::translate("CDesktopRegistration", text).toStdString();
}

// A compiled-in file, whole; empty when it is missing.
QByteArray resource(const QString& path) {
    initDesktopResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray resource(const char* name) {
    return resource(QStringLiteral(":/desktop/") + QString::fromLatin1(name));
}

// The compiled-in icons' paths below the theme's folder ("16x16/apps/velmora.png"),
// in order.
QStringList themeIcons() {
    initDesktopResources();
    const QString root = QString::fromLatin1(kIconResources) + QLatin1Char('/');
    QStringList icons;
    QDirIterator it(QString::fromLatin1(kIconResources), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        icons.append(it.next().mid(root.size()));
    }
    icons.sort();
    return icons;
}

// Removes `path`; one already gone is no error. An empty text on success.
std::string removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return "cannot remove " + path + ": " + std::strerror(errno);
    }
    return {};
}

bool isUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works when its result is taken, and only then knows of errors.
    const QString decoded =
        decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

// `arg` as one argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, "%" doubled, then escaped as the entry's string values are.
std::string execArgument(const std::string& arg) {
    static const char* const reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
    if (quote) {
        quoted += '"';
    }
    for (const char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            quoted += '\\';
        }
        quoted += c;
        if (c == '%') {
            quoted += '%';
        }
    }
    if (quote) {
        quoted += '"';
    }
    std::string escaped;
    for (const char c : quoted) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string failure(const QString& path, const QString& reason) {
    return (QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason).toStdString();
}

// Writes `bytes` to `path`, making its folders; an empty text on success.
std::string writeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return failure(path, QStringLiteral("cannot make its folder"));
    }
    // A new file beside it, renamed over the old one: never half written, and a
    // link planted at the name is replaced, not followed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return failure(path, file.errorString());
    }
    return {};
}

// Runs a cache tool on `folder` when it is installed; its absence, its output
// and its failure change nothing (the files are in place).
void refresh(const QString& program, const QString& folder) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, {folder});
    if (!process.waitForStarted()) {
        return;
    }
    if (!process.waitForFinished(60'000)) {
        process.kill();
        process.waitForFinished();
    }
}

void refreshCaches(const QDir& home) {
    if (home.exists(QStringLiteral("mime"))) {
        refresh(QStringLiteral("update-mime-database"), home.filePath(QStringLiteral("mime")));
    }
    if (home.exists(QStringLiteral("applications"))) {
        refresh(QStringLiteral("update-desktop-database"),
                home.filePath(QStringLiteral("applications")));
    }
}

}  // namespace

std::string CDesktopRegistration::UserDataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share";
    }
    return {};
}

std::vector<std::string> CDesktopRegistration::Files() {
    std::vector<std::string> files = {kDesktopEntry, kMimePackage};
    for (const QString& icon : themeIcons()) {
        files.push_back(kIconTheme + icon.toStdString());
    }
    return files;
}

std::string CDesktopRegistration::DesktopEntry(const std::string& programPath) {
    const QByteArray entry = resource(kDesktopEntryName);
    if (programPath.empty() || !isUtf8(programPath)) {
        return entry.toStdString();
    }
    // "Exec=velmora ..." becomes "Exec=/full/path/velmora ...".
    std::string out;
    for (const QByteArray& line : entry.split('\n')) {
        std::string text = line.toStdString();
        static const std::string key = "Exec=";
        if (text.rfind(key, 0) == 0) {
            const std::size_t end = text.find(' ', key.size());
            text = key + execArgument(programPath) +
                   (end == std::string::npos ? std::string() : text.substr(end));
        }
        out += text + '\n';
    }
    // split() leaves an empty piece after the last newline.
    out.pop_back();
    return out;
}

std::string CDesktopRegistration::ProgramPathProblem(const std::string& programPath) {
    // A desktop entry is UTF-8 text, with no escape for other bytes: GIO
    // refuses the Exec line of such an entry.
    if (!isUtf8(programPath)) {
        return Msg::Format(translated(kProgramNotUtf8), programPath);
    }
    // A "%" is written "%%", which GIO turns back into "%" when it starts the
    // program, but it first looks for the program under its Exec line as
    // written, "%%" and all, and skips the entry when nothing is there. No
    // other spelling gives "%" both times.
    if (programPath.find('%') != std::string::npos) {
        return Msg::Format(translated(kProgramHasPercent), programPath);
    }
    return {};
}

std::string CDesktopRegistration::Register(const std::string& dataHome,
                                           const std::string& programPath) {
    // Nothing is written that the desktop could not read.
    if (!isUtf8(dataHome)) {
        return Msg::Format(translated(kDataHomeNotUtf8), dataHome);
    }
    if (std::string problem = ProgramPathProblem(programPath); !problem.empty()) {
        return problem;
    }
    const QDir home(QString::fromStdString(dataHome));
    const std::string entry = DesktopEntry(programPath);
    struct SFile {
        QString path;
        QByteArray bytes;
    };
    std::vector<SFile> files = {
        {home.filePath(QString::fromLatin1(kDesktopEntry)), QByteArray::fromStdString(entry)},
        {home.filePath(QString::fromLatin1(kMimePackage)), resource("velmora-mime.xml")},
    };
    const QStringList icons = themeIcons();
    if (icons.isEmpty()) {
        return "the program lacks its icons";
    }
    for (const QString& icon : icons) {
        files.push_back({home.filePath(QString::fromLatin1(kIconTheme) + icon),
                         resource(QString::fromLatin1(kIconResources) + QLatin1Char('/') + icon)});
    }
    for (const SFile& file : files) {
        if (file.bytes.isEmpty()) {
            return "the program lacks " + file.path.toStdString();
        }
        if (std::string error = writeFile(file.path, file.bytes); !error.empty()) {
            return error;
        }
    }
    if (std::string error = removeFile(dataHome + "/" + kOldDesktopEntry); !error.empty()) {
        return error;
    }
    refreshCaches(home);
    return {};
}

std::string CDesktopRegistration::Unregister(const std::string& dataHome) {
    std::vector<std::string> files = Files();
    files.push_back(kOldDesktopEntry);
    for (const std::string& name : files) {
        if (std::string error = removeFile(dataHome + "/" + name); !error.empty()) {
            return error;
        }
    }
    if (isUtf8(dataHome)) {
        refreshCaches(QDir(QString::fromStdString(dataHome)));
    }
    return {};
}
