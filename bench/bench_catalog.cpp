// Whole-process timings of catalog files, to run under /usr/bin/time -v or
// hyperfine next to cat and cp of the same file:
//   bench_catalog generate FILE N   write a realistic catalog of N records
//   bench_catalog load FILE         read it (prints records, time, peak memory)
//   bench_catalog save FILE OUT     read FILE, then time writing it to OUT (synced)
//   bench_catalog save-nosync FILE OUT   the same without the sync
//   bench_catalog copy-nosync FILE OUT   read FILE the same way, then time
//                                   copying it to OUT as cp does (the kernel
//                                   copies, copy_file_range): the save's
//                                   yardstick in the same process, after the
//                                   same load, with the same memory taken
//   bench_catalog sort FILE         read it, then time the list's sorts alone
//                                   (name, size descending, path, from the
//                                   table's order, as bench_list does them),
//                                   and the two halves of making the name order
//                                   the table's: the gather and the undo file

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BenchData.h"
#include "commands/RowOrder.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakKiB() {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int usage() {
    std::fprintf(stderr, "usage: bench_catalog generate FILE N | load FILE | save FILE OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    const std::string file = argv[2];
    if (mode == "generate" && argc == 4) {
        const CFileInfo t = MakeBenchCatalog(std::strtoul(argv[3], nullptr, 10));
        return CCatalogFile::Save(file, t) == ECatalogError::None ? 0 : 1;
    }
    if (mode == "load" && argc == 3) {
        const auto start = std::chrono::steady_clock::now();
        CFileInfo t;
        if (CCatalogFile::Load(file, t) != ECatalogError::None)
            return 1;
        std::printf("records %zu  load %.3f s  peak %ld KiB\n", t.GetCount(), seconds(start),
                    peakKiB());
        return 0;
    }
    if ((mode == "save" || mode == "save-nosync") && argc == 4) {
        CFileInfo t;
        if (CCatalogFile::Load(file, t) != ECatalogError::None)
            return 1;
        const auto start = std::chrono::steady_clock::now();
        const ECatalogError e =
            mode == "save" ? CCatalogFile::Save(argv[3], t) : CCatalogFile::SaveScratch(argv[3], t);
        if (e != ECatalogError::None)
            return 1;
        std::printf("records %zu  save %.3f s\n", t.GetCount(), seconds(start));
        return 0;
    }
    if (mode == "copy-nosync" && argc == 4) {
        CFileInfo t;
        if (CCatalogFile::Load(file, t) != ECatalogError::None)
            return 1;
        const auto start = std::chrono::steady_clock::now();
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0)
            return 1;
        ssize_t copied = 0;
        while ((copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0)) > 0) {
        }
        ::close(in);
        if (::close(out) != 0 || copied < 0)
            return 1;
        std::printf("records %zu  copy %.3f s\n", t.GetCount(), seconds(start));
        return 0;
    }
    if (mode == "sort" && argc == 3) {
        CFileInfo t;
        if (CCatalogFile::Load(file, t) != ECatalogError::None)
            return 1;
        std::vector<std::int32_t> rows(t.GetCount());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = static_cast<std::int32_t>(i);
        const std::pair<const char*, int> sorts[] = {
            {"name", CFileInfo::ColName}, {"size", CFileInfo::ColSize}, {"path", CFileInfo::ColPath}};
        for (const auto& [name, column] : sorts) {
            const auto start = std::chrono::steady_clock::now();
            CRowOrder::Sort(t, rows, column, column == CFileInfo::ColSize);
            std::printf("sort by %s %.3f s\n", name, seconds(start));
        }
        CRowOrder::Sort(t, rows, CFileInfo::ColName, false);
        std::vector<std::size_t> records(rows.begin(), rows.end());
        auto start = std::chrono::steady_clock::now();
        CFileInfo gathered;
        gathered.AppendRecords(t, records);
        std::printf("gather in name order %.3f s\n", seconds(start));
        const std::string undo = file + ".undo";
        start = std::chrono::steady_clock::now();
        if (CCatalogFile::SaveScratch(undo, t) != ECatalogError::None)
            return 1;
        std::printf("undo file %.3f s\n", seconds(start));
        std::remove(undo.c_str());
        return 0;
    }
    return usage();
}
