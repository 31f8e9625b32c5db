#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QString>

class QDropEvent;
class QMimeData;
class QUrl;

// Paths as the file system's bytes, from and to what Qt hands around: dragged
// URL lists, URLs, and texts that a Qt file dialog has decoded. Qt turns bytes
// that are not valid UTF-8 into U+FFFD when it makes a QString of a path, so
// every path that enters the program goes through here instead, and a name with
// any bytes opens, saves and is remembered as it is.
class CUrlPaths {
public:
    // The path of a local file URL, its percent-escapes decoded into bytes;
    // nothing for any other URL.
    [[nodiscard]] static std::optional<std::string> FromUrl(const QUrl& url);
    // The local paths a drag carries, in order. Read from the raw "text/uri-list"
    // bytes when the drag has them, so that no step decodes them as text.
    [[nodiscard]] static std::vector<std::string> FromMimeData(const QMimeData* mime);
    // The local paths of a drag (enter, move or drop). A drag that carries some
    // is accepted, any other ignored; the caller need do nothing more.
    static std::vector<std::string> Accept(QDropEvent* event);

    // A file URL naming exactly these bytes.
    [[nodiscard]] static QUrl ToUrl(const std::string& path);
    // The same URL as text: "file://" and the path with every byte but the
    // unreserved ones and "/" percent-escaped, so that it is ASCII whatever
    // the bytes.
    [[nodiscard]] static QByteArray ToUri(const std::string& path);
    // What the clipboard holds for copied files: the paths as text, one a line
    // (read as UTF-8, U+FFFD where they are not); "text/uri-list" with every path's exact
    // bytes percent-escaped, which file managers paste as the files; and the
    // same list in the form GNOME's file managers look for
    // ("x-special/gnome-copied-files"). The caller owns the result.
    [[nodiscard]] static QMimeData* ToMimeData(const std::vector<std::string>& paths);
    // A path or any other byte text for the screen: UTF-8; a part of a path that
    // is not UTF-8 but is valid code page 932 (a name from a Japanese Windows
    // archive) decoded as such; U+FFFD for other bytes that are not UTF-8.
    // Never turn the result back into a path.
    [[nodiscard]] static QString Display(std::string_view bytes);

    // The bytes of a path that Qt has already decoded (a file dialog's answer).
    // A component that does not exist under its UTF-8 spelling is looked up in
    // its folder among the names that decode to the same text; a component found
    // nowhere (a new name typed for saving) is taken as UTF-8.
    [[nodiscard]] static std::string FromDecoded(const QString& path);
};
