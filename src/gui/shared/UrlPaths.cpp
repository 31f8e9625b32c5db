/*
 * Converts between raw path bytes and the URLs, drag data and decoded strings Qt uses. Incoming
 * URLs are parsed in their percent-encoded form and decoded straight into bytes; outgoing paths
 * are percent-escaped byte by byte, so neither direction passes a path through a QString in
 * decoded form. Where Qt has already decoded a path, the bytes are recovered by comparing with the
 * names on disk. Display text is a separate, one-way conversion.
 */
#include "shared/UrlPaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include <QByteArray>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include "format/Cp932Codec.h"

namespace {

std::string toStd(const QByteArray& bytes) {
    // The size is passed explicitly, so a zero byte does not end the string early.
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Tells the caller that this is no hex digit, so that the "%" is kept literally.
    return -1;
}

// "%XX" becomes the byte XX; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // For "%E3" this is 14 * 16 + 3 = 227, the byte 0xE3. The two digits are skipped
                // here and the "%" by the loop's own step.
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// ASCII letters compared without case, as URI schemes and host names are.
bool sameText(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string hostName() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the name stays zero-terminated even when it is
    // cut off. On failure the empty result matches no host, as an empty host is accepted before
    // this is asked.
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// One line of a "text/uri-list": the path of a "file:" URI, or nothing.
std::optional<std::string> pathOfUriLine(std::string_view line) {
    constexpr std::string_view kScheme = "file:";
    if (line.size() < kScheme.size() || !sameText(line.substr(0, kScheme.size()), kScheme)) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(kScheme.size());
    if (rest.substr(0, 2) == "//") {
        // An authority: only this machine's files are local.
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !sameText(host, "localhost") && !sameText(host, hostName())) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    // A "?" or "#" in a name is escaped; unescaped they end the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Only absolute paths pass; "file:a" is refused.
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;
    }
    // Decoding comes last: done before the cut above, an escaped "%23" would become a "#" and end
    // the path.
    return percentDecode(rest);
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name Qt decodes to `name`; nothing when there is none.
std::optional<std::string> findDecoded(const std::string& folder, const QString& name) {
    // The unique_ptr closes the directory on every return. A folder that cannot be opened gives
    // the same result as one without a match.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (QFile::decodeName(entry->d_name) == name) {
            // Copied at once, since the entry belongs to the directory stream and does not outlive
            // it.
            return std::string(entry->d_name);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CUrlPaths::FromUrl(const QUrl& url) {
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    // The encoded form goes through the same parser as a drag's lines, so the host rule applies
    // here too: a URL naming another machine gives nothing.
    return pathOfUriLine(toStd(url.toEncoded()));
}

std::vector<std::string> CUrlPaths::FromMimeData(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (mime == nullptr) {
        return paths;
    }
    const QString uriList = QStringLiteral("text/uri-list");
    // When the raw list is there it alone decides, even if it yields no path; the URLs below are
    // read only without it.
    if (mime->hasFormat(uriList)) {
        const std::string data = toStd(mime->data(uriList));
        std::size_t start = 0;
        while (start < data.size()) {
            std::size_t end = data.find('\n', start);
            if (end == std::string::npos) {
                // The last line may lack its line break.
                end = data.size();
            }
            std::string_view line(data.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            // Lines starting with "#" are comments in this format. Lines that are not local files
            // are skipped without ending the list.
            if (!line.empty() && line.front() != '#') {
                if (auto path = pathOfUriLine(line)) {
                    paths.push_back(std::move(*path));
                }
            }
            start = end + 1;
        }
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (auto path = FromUrl(url)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

std::vector<std::string> CUrlPaths::Accept(QDropEvent* event) {
    std::vector<std::string> paths = FromMimeData(event->mimeData());
    if (paths.empty()) {
        event->ignore();
    } else {
        event->acceptProposedAction();
    }
    return paths;
}

QUrl CUrlPaths::ToUrl(const std::string& path) {
    return QUrl::fromEncoded(ToUri(path), QUrl::StrictMode);
}

QByteArray CUrlPaths::ToUri(const std::string& path) {
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return "file://" + bytes.toPercentEncoding("/");
}

QMimeData* CUrlPaths::ToMimeData(const std::vector<std::string>& paths) {
    QStringList lines;
    QByteArray uriList;
    // This form starts with the operation, then has one URI a line. The line break goes before
    // each URI, so none trails at the end, whereas "text/uri-list" ends every line with CR LF.
    QByteArray gnome("copy");
    for (const std::string& path : paths) {
        const QByteArray uri = ToUri(path);
        // The text keeps the bytes' own reading (not the code page 932 one the
        // screen may show), so that what is pasted names these bytes where it can.
        lines << QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
        uriList += uri + "\r\n";
        gnome += '\n' + uri;
    }
    auto* mime = new QMimeData;
    mime->setText(lines.join(QLatin1Char('\n')));
    mime->setData(QStringLiteral("text/uri-list"), uriList);
    mime->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    return mime;
}

QString CUrlPaths::Display(std::string_view bytes) {
    // UTF-8 is tried first and on the whole text, so valid UTF-8 never reaches the code page 932
    // reading.
    if (CCp932Codec::IsUtf8(bytes)) {
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    const std::string shown = CCp932Codec::Instance().Shown(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

std::string CUrlPaths::FromDecoded(const QString& path) {
    std::string direct = toStd(QFile::encodeName(path));
    // A relative path is returned as encoded, without a search; so is a path that exists under its
    // UTF-8 spelling, which spares the walk below.
    if (!path.startsWith(QLatin1Char('/')) || exists(direct)) {
        return direct;
    }
    std::string result;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        std::string name = toStd(QFile::encodeName(part));
        // Each component is looked up beneath the bytes already recovered for its parents. For
        // "/a/x" where the folder's real name is not UTF-8, "a" is replaced by the entry found in
        // "/", and "x" is then checked inside that folder.
        if (!exists(result + "/" + name)) {
            // Two names that decode alike cannot be told apart; the first is taken.
            if (auto found = findDecoded(result.empty() ? "/" : result, part)) {
                name = std::move(*found);
            }
        }
        result += "/" + name;
    }
    // Nothing is appended when the path holds only slashes, which means the root.
    return result.empty() ? "/" : result;
}
