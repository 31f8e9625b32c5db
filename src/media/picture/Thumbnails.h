#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "picture/PicturePreview.h"
#include "picture/PictureTrouble.h"

struct stat;

// The desktop's thumbnail cache, shared with the file managers (the
// freedesktop.org Thumbnail Managing Standard): a file's thumbnail is the PNG
// $XDG_CACHE_HOME/thumbnails/SIZE/MD5(URI).png, SIZE one of normal (128
// pixels), large (256), x-large (512) and xx-large (1024), URI the file's
// "file://" URI, and its text chunks Thumb::URI and Thumb::MTime say which
// file and which version of it it shows. A picture whose fingerprint is
// recorded gets a normal thumbnail here, so that the check result can show it
// after its drive has been unplugged; thumbnails made by a file manager are
// read as well.
namespace Thumbnails {

// The side of a normal thumbnail, the only size written.
inline constexpr int kNormal = 128;

// $XDG_CACHE_HOME/thumbnails, or $HOME/.cache/thumbnails when XDG_CACHE_HOME
// is unset or not absolute; empty when neither gives an absolute folder.
[[nodiscard]] std::string Folder();

// The URI a thumbnail is named after: "file://" and the absolute path, every
// byte percent-escaped (upper-case hex) but the letters, digits,
// "-_.!~*'()" and "/&=:@+$,", as GLib's g_filename_to_uri does, which the file
// managers that make thumbnails use.
[[nodiscard]] std::string UriOf(std::string_view absolutePath);

// MD5 of `bytes`, as 32 lower-case hex digits.
[[nodiscard]] std::string Md5Hex(std::string_view bytes);

// Folder()/`size`/MD5(`uri`).png; empty when there is no folder.
[[nodiscard]] std::string PathOf(std::string_view uri, std::string_view size);

// Whether `path` lies inside the thumbnail folder (whose files get none).
[[nodiscard]] bool InsideFolder(std::string_view path);

struct SThumbnail {
    std::string uri;          // Thumb::URI
    std::int64_t mtime = -1;  // Thumb::MTime, seconds; -1 when missing
    std::int64_t size = -1;   // Thumb::Size, bytes; -1 when missing
    int imageWidth = 0;       // Thumb::Image::Width and ::Height, the
    int imageHeight = 0;      // original's size; 0 when missing
    std::string software;     // Software
    SPicturePreview picture;  // 8-bit RGB, transparent parts on white
};

// A thumbnail file: its pixels and its keys. Nothing when it is no regular
// file, no PNG that can be read, or larger than 4096 pixels a side.
[[nodiscard]] std::optional<SThumbnail> ReadFile(const std::string& pngPath);

// The thumbnail of the file at `path` (which need not exist any more) that
// names its URI and whose Thumb::MTime `mtimeMatches` (the caller compares it
// with the write time it knows): of the sizes large, normal, x-large and
// xx-large, the first such. Nothing when there is none.
[[nodiscard]] std::optional<SThumbnail> Find(const std::string& path,
                                             const std::function<bool(std::int64_t)>& mtimeMatches);

// What Record() did.
enum class ERecord {
    Written,     // a normal thumbnail written
    Fresh,       // one for this version of the file was there: left as it is
    NotWanted,   // no cache folder, a relative path, or a file inside the cache
    Failed,      // a thumbnailer failed on it before (an entry under fail/)
    Unreadable,  // no picture that could be read, or the file changed meanwhile
    WriteError,  // the cache could not be written
};

// Writes the normal thumbnail of the picture file at `path`, whose status
// (write time and size) is `status`, unless the rules say not to: none for a
// file inside the thumbnail folder, none where a fail/ folder has an entry for
// it, and a valid one for this write time is left as it is. The picture is
// decoded at 128 pixels (CPicturePreview, the same checks and bounds as a
// fingerprint's), and the file must still have `status`'s write time and
// size afterwards. The PNG carries Thumb::URI, Thumb::MTime, Thumb::Size,
// Thumb::Image::Width, Thumb::Image::Height and Software; it is written to a
// temporary file of mode 0600 in the same folder and renamed over the old one
// (folders made with mode 0700). Safe to call from several threads.
ERecord Record(const std::string& path, const struct stat& status,
               const SPictureControl& control = {});

// Writes `picture` (at most kNormal pixels a side) as the normal thumbnail
// of `path` with the keys above, as Record() does, without its checks.
[[nodiscard]] bool Write(const std::string& path, const struct stat& status,
                         const SPicturePreview& picture);

}  // namespace Thumbnails
