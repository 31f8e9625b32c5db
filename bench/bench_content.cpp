// Content fingerprints: reading a folder tree, the size prefilter, and a check
// of new files against a large catalog whose records have fingerprints.
//
//   bench_content make DIR         1,000 files of about 1.8 MiB and 100,000 small
//                                  ones (about 2 GiB in all; some are copies)
//   bench_content hash LIST        fingerprints every file LIST names (one path
//                                  a line), as `xargs xxhsum -H2` would
//   bench_content prefilter LIST   the files of LIST as new files against a
//                                  catalog of every other one: what is read, what
//                                  the prefilter skips
//   bench_content check CATALOG DIR  the files of DIR as new files against
//                                  CATALOG, every record given a fingerprint:
//                                  the time a content check adds to the capture

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "format/FileInfo.h"
#include "matching/DuplicateMatcher.h"
#include "prints/ContentPrints.h"
#include "prints/Fingerprint.h"
#include "settings/MatchCriteria.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void writeBytes(const std::string& path, std::size_t size, std::mt19937_64& rng) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

int make(const std::string& dir) {
    std::mt19937_64 rng(5);
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/large").c_str(), 0755);
    for (int i = 0; i < 1000; ++i) {
        // Every tenth large file is a copy of the one before (same size).
        if (i % 10 == 9) {
            std::ifstream in(dir + "/large/f" + std::to_string(i - 1), std::ios::binary);
            std::ofstream out(dir + "/large/f" + std::to_string(i), std::ios::binary);
            out << in.rdbuf();
            continue;
        }
        writeBytes(dir + "/large/f" + std::to_string(i), (1800 << 10) + rng() % 4096, rng);
    }
    for (int d = 0; d < 100; ++d) {
        const std::string sub = dir + "/small" + std::to_string(d);
        ::mkdir(sub.c_str(), 0755);
        for (int i = 0; i < 1000; ++i) {
            writeBytes(sub + "/s" + std::to_string(i), 512 + rng() % 4096, rng);
        }
    }
    return 0;
}

std::vector<std::string> readList(const std::string& list) {
    std::vector<std::string> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            paths.push_back(line);
        }
    }
    return paths;
}

int hash(const std::string& list) {
    const std::vector<std::string> paths = readList(list);
    const auto start = std::chrono::steady_clock::now();
    std::string print;
    std::size_t read = 0;
    for (const std::string& path : paths) {
        read += CFingerprint::OfFile(path, print) ? 1 : 0;
    }
    std::printf("files %zu  fingerprinted %zu  %.3f s\n", paths.size(), read, since(start));
    return 0;
}

int prefilter(const std::string& list) {
    const std::vector<std::string> paths = readList(list);
    CFileInfo registered, pending;
    CRecordCapture capture;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        capture.CapturePath(paths[i], i % 2 == 0 ? registered : pending);
    }
    const auto start = std::chrono::steady_clock::now();
    CContentPrints::SStats stats;
    const auto found = CContentPrints::Compute(pending, registered, nullptr, &stats);
    std::printf(
        "new %zu  registered %zu  new read %zu  registered read %zu  skipped %zu  "
        "bytes %.1f MiB  %.3f s\n",
        pending.GetCount(), registered.GetCount(), stats.pendingRead, stats.registeredRead,
        stats.skipped, static_cast<double>(stats.bytes) / (1 << 20), since(start));
    return 0;
}

int check(const std::string& catalog, const std::string& dir) {
    CVelmoraDoc doc;
    if (CCatalogFile::Load(catalog, doc.m_fileInfo) != ECatalogError::None) {
        return 1;
    }
    // Every record gets a fingerprint, as a catalog kept with content on has.
    std::mt19937_64 rng(9);
    for (std::size_t j = 0; j < doc.m_fileInfo.GetCount(); ++j) {
        char print[16];
        const std::uint64_t a = rng(), b = rng();
        std::memcpy(print, &a, 8);
        std::memcpy(print + 8, &b, 8);
        doc.m_fileInfo.SetFingerprint(j, {print, 16});
    }
    std::vector<std::string> paths;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') {
                paths.push_back(dir + "/" + e->d_name);
            }
        }
        ::closedir(d);
    }
    // Half of the new files are registered already, with their fingerprints.
    CRecordCapture capture;
    for (std::size_t i = 0; i < paths.size(); i += 2) {
        capture.CapturePath(paths[i], doc.m_fileInfo);
        CFingerprint::Refresh(doc.m_fileInfo, doc.m_fileInfo.GetCount() - 1);
    }
    auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
        capture.CapturePath(path, doc.m_pending);
    }
    const double captured = since(start);
    start = std::chrono::steady_clock::now();
    CContentPrints::SStats stats;
    CContentPrints::Apply(doc.m_fileInfo,
                          CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
    const double read = since(start);
    CMatchCriteria criteria;
    criteria.m_bCheckMode = criteria.m_bByContent = 1;
    CDuplicateMatcher::FindPendingDuplicates(doc, criteria);
    std::size_t found = 0;
    for (const std::int32_t f : doc.m_dupFlags) {
        found += f != 0 ? 1 : 0;
    }
    std::printf(
        "records %zu  new %zu  capture %.3f s  content check %.3f s (fingerprints %.3f s: read "
        "%zu, skipped %zu, registered read %zu)  found %zu\n",
        doc.m_fileInfo.GetCount(), doc.m_pending.GetCount(), captured, since(start), read,
        stats.pendingRead, stats.skipped, stats.registeredRead, found);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 3) {
        return make(argv[2]);
    }
    if (mode == "hash" && argc == 3) {
        return hash(argv[2]);
    }
    if (mode == "prefilter" && argc == 3) {
        return prefilter(argv[2]);
    }
    if (mode == "check" && argc == 4) {
        return check(argv[2], argv[3]);
    }
    std::fprintf(stderr,
                 "usage: bench_content make DIR | hash LIST | prefilter LIST | check CATALOG DIR\n");
    return 2;
}
