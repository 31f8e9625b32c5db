// Whole-process timings of catalog files, to run under /usr/bin/time -v or
// hyperfine next to cat and cp of the same file:
//   bench_catalog generate FILE N   write a realistic catalog of N records
//   bench_catalog load FILE         read it (prints records, time, peak memory)
//   bench_catalog save FILE OUT     read FILE, then time writing it to OUT (synced)
//   bench_catalog save-nosync FILE OUT   the same without the sync

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchData.h"
#include "catalog/CatalogFile.h"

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
    return usage();
}
