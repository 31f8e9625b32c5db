/*
 * Makes repeatable test data from a seeded generator and lists folders for the benchmarks. Each
 * row of a catalog is built in one reused record and then appended, so a field left alone keeps
 * the previous row's value. The pending list mixes rows of the catalog it is to be matched with
 * and rows of a second synthetic catalog. The sequence of random draws is part of the result:
 * adding or moving one changes the data that follows it for the same seed.
 */
#include "BenchData.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "capture/RecordCapture.h"

namespace {

const char* kAsciiStems[] = {"IMG_",    "DSC",    "report", "invoice", "notes", "backup", "scan",
                             "holiday", "budget", "draft",  "track",   "video", "readme", "data"};
const char* kJapaneseStems[] = {
    "写真_旅行_京都", "議事録（第３回）",    "見積書", "請求書_山田様", "会議資料",
    "家族アルバム",   "プレゼン資料_最終版", "日報"};
const char* kExts[] = {"jpg", "JPG", "png", "pdf", "docx", "xlsx", "txt", "mp3", "mp4", "zip"};
const char* kFolders[] = {"/home/hanako/Documents",
                          "/home/hanako/Pictures/2019",
                          "/mnt/archive/backup/old-laptop/Users/hanako/Desktop",
                          "/home/hanako/ダウンロード",
                          "/srv/share/projects/client-a/deliverables",
                          "/media/usb/DCIM/100CANON",
                          "/home/hanako/音楽/アルバム/2021"};
// Repeats act as weights: half of the rows get the plain word and one in six is a folder.
const char* kAttrs[] = {"アーカイブ",       "アーカイブ", "アーカイブ", "アーカイブ／読み込み専用",
                        "アーカイブ／隠し", "フォルダ"};

std::string timeText(std::mt19937& rng) {
    char buf[32];
    // Days stop at 28, so the date exists in whichever month is drawn.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d",
                  static_cast<int>(2000 + rng() % 26), static_cast<int>(1 + rng() % 12),
                  static_cast<int>(1 + rng() % 28), static_cast<int>(rng() % 24),
                  static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    return buf;
}

}  // namespace

CFileInfo MakeBenchCatalog(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    CFileInfo t;
    SFileRecord r;
    for (std::size_t i = 0; i < n; ++i) {
        const bool japanese = rng() % 5 == 0;
        r.ext = kExts[rng() % std::size(kExts)];
        r.name = japanese ? kJapaneseStems[rng() % std::size(kJapaneseStems)]
                          : kAsciiStems[rng() % std::size(kAsciiStems)];
        r.name += std::to_string(rng() % 100000);
        r.name += '.';
        r.name += r.ext;
        r.path = kFolders[rng() % std::size(kFolders)];
        const int depth = static_cast<int>(rng() % 3);
        for (int d = 0; d < depth; ++d) {
            r.path += "/sub" + std::to_string(rng() % 50);
        }
        r.path += '/';
        r.path += r.name;
        r.size = std::to_string(rng() % 50000000);
        CRecordCapture::InsertDigitGrouping(r.size);
        r.attr = kAttrs[rng() % std::size(kAttrs)];
        // Folder rows have no times. The clearing is needed because r still holds those of the row
        // before.
        if (r.attr == "フォルダ") {
            r.created.clear();
            r.accessed.clear();
            r.written.clear();
        } else {
            r.created = timeText(rng);
            r.accessed = timeText(rng);
            r.written = timeText(rng);
        }
        r.checked = rng() % 10 == 0 ? 1 : 0;
        t.AppendRecord(r);
    }
    return t;
}

CFileInfo MakeBenchPending(const CFileInfo& registered, std::size_t n, double dupShare,
                           std::uint32_t seed) {
    std::mt19937 rng(seed);
    // The offset keeps these rows from following the same random sequence as rng below, which
    // starts from seed itself.
    CFileInfo fresh = MakeBenchCatalog(n, seed + 1000);
    CFileInfo pending;
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        // The count is tested first because the modulo below needs a non-empty catalog. With an
        // empty one, every row comes from fresh.
        if (registered.GetCount() > 0 && coin(rng) < dupShare) {
            pending.AppendRecord(registered, rng() % registered.GetCount());
        } else {
            pending.AppendRecord(fresh, i);
        }
    }
    return pending;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') {
                paths.push_back(folder + "/" + e->d_name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order, so sorting keeps runs comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}
