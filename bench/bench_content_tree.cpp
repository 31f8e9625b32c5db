// Trees for measuring content checks against the duplicate finders.
//
//   bench_content_tree tree DIR [FILES] [MEAN_KIB]
//       FILES files (20,000) in 200 folders, sizes spread log-normally around
//       a mean of MEAN_KIB KiB (175: about 3.4 GiB in all). 15% of the files
//       are renamed copies of others (in other folders); 10% have the size of
//       another file and other content: half of them differ from it in one
//       byte in the middle only, half throughout. The rest is random.
//   bench_content_tree new DIR TREE [FILES] [COPIES]
//       FILES new files (500) in DIR, COPIES (100) of them copies of files of
//       TREE under new names, the others random, of the tree's sizes.
//   bench_content_tree check CATALOG DIR
//       the files below DIR as new files against CATALOG, content only: the
//       times of the capture, the fingerprints and the match, and what was read.
//   bench_content_tree xxh3 [MIB]
//       XXH3-128 over MIB MiB (256) in memory, the library's build against the
//       program's own; both digests printed.
//
// Random bytes come from a fixed seed: the same arguments make the same tree.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "capture/RecordCapture.h"
#include "document/VelmoraDoc.h"
#include "format/CatalogFile.h"
#include "matching/DuplicateMatcher.h"
#include "prints/ContentPrints.h"
#include "prints/Fingerprint.h"
#include "prints/Xxh3.h"
#include "settings/MatchCriteria.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Overwrites the whole string and keeps its length. Each draw gives eight bytes, and the rest take
// one draw each: 13 bytes use one draw for the first eight and five more for the tail.
void fill(std::string& bytes, std::mt19937_64& rng) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    for (; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(rng());
    }
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so its result counts too. It stands first in the
    // condition so that the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

// Resizes bytes to the file's length and replaces its content, so callers can pass the same buffer
// again and again. An empty file counts as a success.
bool readFile(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

// Wraps k, so callers may pass any sum of numbers: 207 gives d007. The 200 has to agree with the
// loop in tree() that makes the folders.
std::string folderOf(const std::string& dir, std::size_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "/d%03zu", k % 200);
    return dir + name;
}

// The result starts with a slash and is appended straight to a folder: 42 with the stem "copy"
// gives /copy00042.bin.
std::string fileName(std::size_t k, const char* stem) {
    char name[48];
    std::snprintf(name, sizeof name, "/%s%05zu.bin", stem, k);
    return name;
}

int tree(const std::string& dir, std::size_t files, double meanKiB) {
    const auto start = std::chrono::steady_clock::now();
    std::mt19937_64 rng(20261215);
    ::mkdir(dir.c_str(), 0755);
    for (std::size_t d = 0; d < 200; ++d) {
        ::mkdir(folderOf(dir, d).c_str(), 0755);
    }
    // Log-normal sizes: sigma 1.6, mu so that the mean is meanKiB.
    const double sigma = 1.6;
    // The mean of a log-normal distribution is exp(mu + sigma²/2), hence the subtraction. For a
    // mean of 175 KiB the median is only about 49 KiB: many small files and a few large ones.
    const double mu = std::log(meanKiB * 1024) - sigma * sigma / 2;
    std::lognormal_distribution<double> sizes(mu, sigma);
    const std::size_t copies = files * 15 / 100;
    const std::size_t twins = files * 10 / 100;  // same size, other content
    // Takes what the rounded-down shares leave, so the three counts add up to files: 20,000 gives
    // 3,000 copies, 2,000 twins and 15,000 originals.
    const std::size_t originals = files - copies - twins;
    std::vector<std::string> paths;
    std::vector<std::size_t> sizeOf;
    std::uint64_t total = 0;
    std::string bytes;
    for (std::size_t k = 0; k < originals; ++k) {
        // Cuts the long tail at 64 MiB, so one rare draw cannot dominate the tree or the memory.
        // The mean comes out slightly lower for it.
        const auto size = static_cast<std::size_t>(std::min(sizes(rng), 64.0 * (1 << 20)));
        bytes.resize(size);
        fill(bytes, rng);
        paths.push_back(folderOf(dir, k) + fileName(k, "f"));
        sizeOf.push_back(size);
        if (!writeFile(paths.back(), bytes)) {
            std::perror(paths.back().c_str());
            return 1;
        }
        total += size;
    }
    for (std::size_t t = 0; t < twins; ++t) {
        // Only originals are in paths, so a twin never derives from a copy or another twin. The
        // same original can be drawn more than once, which gives groups of more than two files of
        // one size.
        const std::size_t of = rng() % originals;
        if (!readFile(paths[of], bytes)) {
            return 1;
        }
        if (t % 2 == 0 && !bytes.empty()) {
            // XOR with a nonzero value changes the byte whatever it was. The start and end stay
            // equal, so only a comparison that reaches the middle tells the two files apart.
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
        } else {
            fill(bytes, rng);
        }
        const std::string path = folderOf(dir, of + 7 + t) + fileName(t, "t");
        if (!writeFile(path, bytes)) {
            return 1;
        }
        total += bytes.size();
    }
    for (std::size_t c = 0; c < copies; ++c) {
        const std::size_t of = rng() % originals;
        if (!readFile(paths[of], bytes)) {
            return 1;
        }
        // Numbered by c, so two copies of one original don't overwrite each other. The third copy
        // (c = 2) of original 5 goes to folder 5 + 13 + 2 = d020 instead of d005.
        const std::string path = folderOf(dir, of + 13 + c) + fileName(c, "copy");
        if (!writeFile(path, bytes)) {
            return 1;
        }
        total += bytes.size();
    }
    std::printf("files %zu (originals %zu, same size other content %zu, copies %zu)  "
                "%.2f GiB  %.1f s\n",
                originals + twins + copies, originals, twins, copies,
                static_cast<double>(total) / (1 << 30), since(start));
    return 0;
}

// Appends the regular files below dir to out, going down into subfolders. A folder that cannot be
// opened adds nothing and does not stop the walk.
void listFiles(const std::string& dir, std::vector<std::string>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        // Besides hidden entries this skips "." and "..", which would send the recursion round in
        // circles.
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string path = dir + "/" + e->d_name;
        struct stat st {};
        // lstat does not follow symbolic links, so they are neither listed nor entered, and a link
        // to a parent folder cannot cause a loop.
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            listFiles(path, out);
        } else if (S_ISREG(st.st_mode)) {
            out.push_back(path);
        }
    }
    ::closedir(d);
}

// Each new file starts as the content of a randomly drawn tree file. The first ones, up to copies,
// are written unchanged; later ones are refilled at the same length, so size alone cannot show
// that they are new.
int newFiles(const std::string& dir, const std::string& treeDir, std::size_t files,
             std::size_t copies) {
    std::vector<std::string> treeFiles;
    listFiles(treeDir, treeFiles);
    // The draw below takes a modulo by the number of files, so an empty tree has to end here.
    if (treeFiles.empty()) {
        std::fprintf(stderr, "no files in %s\n", treeDir.c_str());
        return 1;
    }
    std::mt19937_64 rng(500);
    ::mkdir(dir.c_str(), 0755);
    std::string bytes;
    for (std::size_t k = 0; k < files; ++k) {
        const std::string& model = treeFiles[rng() % treeFiles.size()];
        if (!readFile(model, bytes)) {
            return 1;
        }
        if (k >= copies) {
            fill(bytes, rng);  // a size the tree has, other content
        }
        if (!writeFile(dir + fileName(k, k < copies ? "copy" : "new"), bytes)) {
            return 1;
        }
    }
    std::printf("new files %zu (copies %zu)\n", files, copies);
    return 0;
}

// Runs load, capture, fingerprints and match in turn, restarting the clock for each. The order
// matters: the match compares by content, so the fingerprints have to be computed and applied
// before it.
int check(const std::string& catalog, const std::string& dir) {
    auto start = std::chrono::steady_clock::now();
    CVelmoraDoc doc;
    if (CCatalogFile::Load(catalog, doc.m_fileInfo) != ECatalogError::None) {
        std::fprintf(stderr, "cannot load %s\n", catalog.c_str());
        return 1;
    }
    const double loaded = since(start);
    start = std::chrono::steady_clock::now();
    CRecordCapture capture;
    capture.m_bFolderFiles = true;
    capture.CapturePath(dir, doc.m_pending);
    const double captured = since(start);
    start = std::chrono::steady_clock::now();
    CContentPrints::SStats stats;
    CContentPrints::Apply(doc.m_fileInfo,
                          CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
    const double read = since(start);
    start = std::chrono::steady_clock::now();
    CMatchCriteria criteria;
    criteria.m_bByContent = 1;
    std::size_t matched = 0;
    CDuplicateMatcher::ForEachMatches(doc.m_pending, doc.m_fileInfo, criteria,
                                      [&](std::size_t, const std::vector<std::size_t>& m) {
                                          // Counts new records that have a match, not pairs: one
                                          // new file matching three records adds 1.
                                          matched += m.empty() ? 0 : 1;
                                      });
    // The last since(start) is evaluated before printf runs, so the match time does not include
    // the output.
    std::printf("records %zu  new %zu  load %.3f s  capture %.3f s  fingerprints %.3f s  "
                "match %.3f s  matched %zu\n"
                "  new read %zu  registered read %zu  shared %zu  same-file %zu  ruled out %zu  "
                "skipped %zu  failed %zu  %.1f MiB read\n",
                doc.m_fileInfo.GetCount(), doc.m_pending.GetCount(), loaded, captured, read,
                since(start), matched, stats.pendingRead, stats.registeredRead, stats.shared,
                stats.sameFile, stats.ruledOut, stats.skipped, stats.failed,
                static_cast<double>(stats.bytes) / (1 << 20));
    return 0;
}

int xxh3(std::size_t mib) {
    std::string bytes(mib << 20, '\0');
    std::mt19937_64 rng(1);
    // Filling the buffer before the clock starts keeps the cost of first touching its memory out
    // of both timings.
    fill(bytes, rng);
    for (int round = 0; round < 2; ++round) {
        auto start = std::chrono::steady_clock::now();
        const XXH128_hash_t library = XXH3_128bits(bytes.data(), bytes.size());
        const double libraryTime = since(start);
        start = std::chrono::steady_clock::now();
        unsigned char own[16];
        CXxh3::OneShot(bytes.data(), bytes.size(), own);
        const double ownTime = since(start);
        XXH128_canonical_t c;
        // The library's hash is a pair of integers whose byte order depends on the machine. The
        // canonical form is a fixed big-endian sequence, which memcmp can compare with the bytes
        // OneShot writes.
        XXH128_canonicalFromHash(&c, library);
        // Speeds are in decimal gigabytes: 256 MiB are about 0.268 GB, so 0.01 s prints as 26.8
        // GB/s.
        std::printf("libxxhash %.1f GB/s  own (%s) %.1f GB/s  same digest: %s\n",
                    static_cast<double>(bytes.size()) / libraryTime / 1e9, CXxh3::Variant(),
                    static_cast<double>(bytes.size()) / ownTime / 1e9,
                    std::memcmp(c.digest, own, 16) == 0 ? "yes" : "NO");
    }
    return 0;
}

}  // namespace

// Optional arguments are positional, so giving a mean size for tree means giving the file count
// too. The exit status is 2 for a command line that fits no mode and 1 for a run that failed.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "tree" && argc >= 3) {
        return tree(argv[2], argc > 3 ? std::stoul(argv[3]) : 20000,
                    argc > 4 ? std::stod(argv[4]) : 175.0);
    }
    if (mode == "new" && argc >= 4) {
        return newFiles(argv[2], argv[3], argc > 4 ? std::stoul(argv[4]) : 500,
                        argc > 5 ? std::stoul(argv[5]) : 100);
    }
    if (mode == "check" && argc == 4) {
        return check(argv[2], argv[3]);
    }
    if (mode == "xxh3") {
        return xxh3(argc > 2 ? std::stoul(argv[2]) : 256);
    }
    std::fprintf(stderr,
                 "usage: bench_content_tree tree DIR [FILES] [MEAN_KIB] | new DIR TREE [FILES] "
                 "[COPIES] | check CATALOG DIR | xxh3 [MIB]\n");
    return 2;
}
