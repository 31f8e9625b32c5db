// Picture fingerprints: their calibration on natural photos, their speed
// against decoding the same JPEG files at 1/8 scale with djpeg, and the index
// that finds them by Hamming distance.
//
//   bench_picture calibrate LIST WORKDIR [ROOT]
//       Makes six altered copies of every photo LIST names (one path a line,
//       `#` starts a comment; a path that is not there is looked for under
//       ROOT) in WORKDIR with ImageMagick's `convert` (kept for the next run),
//       fingerprints them all and prints, per alteration, how many copies are
//       found at the threshold, the pairs of different photos that match, and
//       the distances of same and different pairs.
//   bench_picture speed LIST [PAIRS]
//       Fingerprints the files of LIST on two threads, and decodes them with
//       `djpeg -scale 1/8 FILE > /dev/null` in two processes at a time, PAIRS
//       times each (15 by default), alternating; prints each pair's times and
//       the median ratio.
//   bench_picture cpu LIST [PAIRS]
//       The processor time of fingerprinting the JPEG files of LIST one after
//       the other (with their lookups, as a check by look computes them),
//       against that of jpeg_yardstick decoding them at 1/8 size in grey in
//       one process, PAIRS times each (15), alternating: each pair's times
//       and the median ratio. Start-up is left out of both.
//   bench_picture lookup DIR [--no-detail]
//       The copies bench/picture_copies.sh made in DIR (NNN.KIND.EXT, KIND
//       "orig" the registered photo): per kind, how many copies the lookup
//       of the copy matches with its photo (CPictureLookup::Match, with the
//       photo's detail unless --no-detail), against
//       the upright fingerprint alone at the threshold as before; the pairs
//       of different photos that match (any copy against another photo);
//       the spread of the photos' coefficients and their weak bits.
//   bench_picture match-lookups [REGISTERED] [NEW] [THREADS] [BATCH]
//       The same with the new pictures looked up as a check does: 17 views
//       each, with weak bits, BATCH at a time (120 unless given).
//   bench_picture match [REGISTERED] [NEW] [THREADS]
//       Indexes REGISTERED random fingerprints (1,000,000 by default) and
//       finds those near each of NEW others (10,000; half of them near copies
//       of registered ones) on THREADS threads (1); prints the time to build
//       and to find (the queries run five times; the median is shown), the
//       memory per fingerprint, and checks the answers against comparing
//       every pair for a sample of the queries.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RandomHashes.h"
#include "picture/PictureFingerprint.h"
#include "picture/PictureIndex.h"
#include "picture/PerceptualHash.h"
#include "picture/PictureDecoder.h"
#include "picture/PictureLookup.h"
#include <cmath>
#include <dirent.h>
#include <bit>

extern char** environ;

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double processCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakRssKiB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs a program found on PATH with standard output (and, when `quiet`,
// standard error) sent to /dev/null; its exit status, or -1.
int run(const std::vector<std::string>& args, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> readList(const std::string& list, const std::string& root) {
    std::vector<std::string> paths;
    std::ifstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!exists(line) && !root.empty() && exists(root + line)) {
            line = root + line;
        }
        paths.push_back(line);
    }
    return paths;
}

std::string lowerExtension(const std::string& path) {
    const auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "jpeg" ? "jpg" : ext;
}

// ---- calibrate ----------------------------------------------------------------

struct SAlteration {
    const char* name;
    const char* title;
};

// Index 0 is the photo itself.
constexpr SAlteration kAlterations[] = {
    {"orig", "the photo"},
    {"half", "50 % size"},
    {"quarter", "25 % size"},
    {"q60", "JPEG quality 60"},
    {"convert", "PNG <-> JPEG"},
    {"crop", "3 % cut from each side"},
    {"bright", "brightness +10 %"},
};
constexpr int kVersions = std::size(kAlterations);

// The `convert` arguments that make alteration `a` of `photo` into `out`.
std::vector<std::string> alterationArgs(int a, const std::string& photo, const std::string& out) {
    std::vector<std::string> args{"convert", photo};
    switch (a) {
        case 1: args.insert(args.end(), {"-resize", "50%"}); break;
        case 2: args.insert(args.end(), {"-resize", "25%"}); break;
        case 3: args.insert(args.end(), {"-quality", "60"}); break;
        case 5: args.insert(args.end(), {"-shave", "3%x3%", "+repage"}); break;
        case 6: args.insert(args.end(), {"-brightness-contrast", "10x0"}); break;
        default: break;
    }
    args.push_back(out);
    return args;
}

std::string alterationPath(const std::string& dir, std::size_t photo, int a,
                           const std::string& ext) {
    char name[64];
    std::snprintf(name, sizeof name, "%03zu.%s.", photo + 1, kAlterations[a].name);
    std::string e = ext;
    if (a == 3) {
        e = "jpg";
    } else if (a == 4) {
        e = ext == "png" ? "jpg" : "png";
    }
    return dir + "/" + name + e;
}

void printDistribution(const char* title, std::vector<int> d) {
    std::sort(d.begin(), d.end());
    if (d.empty()) {
        return;
    }
    auto at = [&](double q) { return d[static_cast<std::size_t>(q * static_cast<double>(d.size() - 1))]; };
    std::printf("| %s | %zu | %d | %d | %d | %d | %d | %d |\n", title, d.size(), d.front(), at(0.01),
                at(0.05), at(0.5), at(0.95), d.back());
}

int calibrate(const std::string& list, const std::string& dir, const std::string& root) {
    const std::vector<std::string> photos = readList(list, root);
    ::mkdir(dir.c_str(), 0755);
    const int threshold = CPictureFingerprint::kThreshold;
    // hashes[photo][version]
    std::vector<std::vector<std::optional<SPictureHash>>> hashes(photos.size());
    for (std::size_t p = 0; p < photos.size(); ++p) {
        const std::string ext = lowerExtension(photos[p]);
        hashes[p].resize(kVersions);
        for (int a = 0; a < kVersions; ++a) {
            std::string path = photos[p];
            if (a > 0) {
                path = alterationPath(dir, p, a, ext);
                if (!exists(path) && run(alterationArgs(a, photos[p], path), true) != 0) {
                    std::fprintf(stderr, "convert failed: %s\n", path.c_str());
                }
            }
            hashes[p][a] = CPictureFingerprint::OfFile(path);
            if (!hashes[p][a]) {
                std::fprintf(stderr, "no fingerprint: %s\n", path.c_str());
            }
        }
        std::fprintf(stderr, "\r%zu / %zu photos", p + 1, photos.size());
    }
    std::fprintf(stderr, "\n");

    std::printf("%zu photos, threshold %d of %d bits\n\n", photos.size(), threshold,
                SPictureHash::kBits);
    std::printf("| alteration | found | largest distance |\n|---|---|---|\n");
    std::vector<std::vector<int>> same(kVersions);
    int foundAll = 0;
    int totalAll = 0;
    for (int a = 1; a < kVersions; ++a) {
        int found = 0;
        for (std::size_t p = 0; p < photos.size(); ++p) {
            if (hashes[p][0] && hashes[p][a]) {
                const int d = CPictureFingerprint::Distance(*hashes[p][0], *hashes[p][a]);
                same[a].push_back(d);
                found += d <= threshold ? 1 : 0;
            }
        }
        foundAll += found;
        totalAll += static_cast<int>(photos.size());
        std::printf("| %s | %d / %zu | %d |\n", kAlterations[a].title, found, photos.size(),
                    same[a].empty() ? -1 : *std::max_element(same[a].begin(), same[a].end()));
    }
    std::printf("| all | %d / %d | |\n\n", foundAll, totalAll);

    // Different photos: every version of one against every version of another.
    std::vector<int> differentOriginals;
    std::vector<int> differentAll;
    std::vector<int> closestPerPair;
    int falsePhotoPairs = 0;
    int falseVersionPairs = 0;
    for (std::size_t p = 0; p < photos.size(); ++p) {
        for (std::size_t q = p + 1; q < photos.size(); ++q) {
            int closest = SPictureHash::kBits;
            for (int a = 0; a < kVersions; ++a) {
                for (int b = 0; b < kVersions; ++b) {
                    if (!hashes[p][a] || !hashes[q][b]) {
                        continue;
                    }
                    const int d = CPictureFingerprint::Distance(*hashes[p][a], *hashes[q][b]);
                    differentAll.push_back(d);
                    if (a == 0 && b == 0) {
                        differentOriginals.push_back(d);
                    }
                    closest = std::min(closest, d);
                    falseVersionPairs += d <= threshold ? 1 : 0;
                }
            }
            closestPerPair.push_back(closest);
            if (closest <= threshold) {
                ++falsePhotoPairs;
                std::printf("false match (%d bits): %s  %s\n", closest, photos[p].c_str(),
                            photos[q].c_str());
            }
        }
    }
    std::printf("different photos matched: %d of %zu pairs (%d of %zu pairs of any versions)\n\n",
                falsePhotoPairs, closestPerPair.size(), falseVersionPairs, differentAll.size());

    std::printf("distances in bits:\n\n| pairs | count | min | 1 %% | 5 %% | median | 95 %% | max |\n"
                "|---|---|---|---|---|---|---|---|\n");
    std::vector<int> sameAll;
    for (int a = 1; a < kVersions; ++a) {
        printDistribution(kAlterations[a].title, same[a]);
        sameAll.insert(sameAll.end(), same[a].begin(), same[a].end());
    }
    printDistribution("same photo, all alterations", sameAll);
    printDistribution("different photos", differentOriginals);
    printDistribution("different photos, any versions", differentAll);
    printDistribution("different photos, closest versions", closestPerPair);

    // The histogram that places the threshold: same pairs against the
    // closest versions of different photos (every distance is even: each
    // fingerprint has 64 ones).
    std::printf("\n| distance | same photo | different photos (closest versions) |\n|---|---|---|\n");
    std::map<int, std::pair<int, int>> histogram;
    for (const int d : sameAll) {
        ++histogram[d / 4 * 4].first;
    }
    for (const int d : closestPerPair) {
        ++histogram[d / 4 * 4].second;
    }
    for (int from = 0; !histogram.empty() && from <= histogram.rbegin()->first; from += 4) {
        const auto counts = histogram[from];
        std::printf("| %d-%d | %d | %d |\n", from, from + 3, counts.first, counts.second);
    }
    return 0;
}

// ---- lookup --------------------------------------------------------------------

int lookup(const std::string& dir, bool useDetail) {
    // files[photo][kind] = path
    std::map<std::string, std::map<std::string, std::string>> files;
    std::vector<std::string> kinds;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.empty() || name[0] == '.') {
                continue;
            }
            const auto a = name.find('.');
            const auto b = name.rfind('.');
            if (a == std::string::npos || a == b) {
                continue;
            }
            const std::string kind = name.substr(a + 1, b - a - 1);
            files[name.substr(0, a)][kind] = dir + "/" + name;
            if (kind != "orig" && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
                kinds.push_back(kind);
            }
        }
        ::closedir(d);
    }
    std::sort(kinds.begin(), kinds.end());
    struct SPhoto {
        std::string name;
        SPictureHash stored;
        SPictureHash detail;
        std::map<std::string, SPictureLookup> copies;  // "orig" too
    };
    std::vector<SPhoto> photos;
    std::vector<double> strongShare;
    std::vector<std::pair<double, std::string>> spreads;
    for (const auto& [name, byKind] : files) {
        auto it = byKind.find("orig");
        if (it == byKind.end()) {
            continue;
        }
        SPhoto photo{name, {}, {}, {}};
        SPictureLookup own;
        const auto stored = CPictureFingerprint::OfFile(it->second, nullptr, {}, &own);
        if (!stored) {
            std::fprintf(stderr, "no fingerprint: %s\n", it->second.c_str());
            continue;
        }
        photo.stored = *stored;
        photo.detail = own.detail;
        for (const auto& [kind, path] : byKind) {
            SPictureLookup l;
            if (CPictureFingerprint::OfFile(path, nullptr, {}, &l)) {
                photo.copies[kind] = l;
            } else {
                std::fprintf(stderr, "no fingerprint: %s\n", path.c_str());
            }
        }
        if (const auto grid = PictureDecoder::DecodeFile(it->second, nullptr)) {
            const SPictureCoefficients c = PerceptualCoefficients(*grid);
            const double m = CoefficientMedian(c);
            SPictureCoefficients dev{};
            for (std::size_t k = 0; k < c.size(); ++k) {
                dev[k] = std::fabs(c[k] - m);
            }
            std::nth_element(dev.begin(), dev.begin() + 64, dev.end());
            spreads.emplace_back(dev[64], name);
        }
        const SPictureView& v = own.views[0];
        strongShare.push_back((std::popcount(v.strong.high) + std::popcount(v.strong.low)) / 128.0);
        if (v.threshold < 0) {
            std::printf("no structure: %s\n", it->second.c_str());
        }
        photos.push_back(std::move(photo));
        std::fprintf(stderr, "\r%zu photos", photos.size());
    }
    std::fprintf(stderr, "\n");
    std::printf("%zu photos\n\n| kind | found | before (upright, 18 bits) |\n|---|---|---|\n",
                photos.size());
    int foundAll = 0;
    int beforeAll = 0;
    int total = 0;
    for (const std::string& kind : kinds) {
        int found = 0;
        int before = 0;
        int n = 0;
        for (const SPhoto& p : photos) {
            auto it = p.copies.find(kind);
            if (it == p.copies.end()) {
                continue;
            }
            ++n;
            const bool hit = CPictureLookup::Match(it->second, p.stored, useDetail ? &p.detail : nullptr) >= 0;
            found += hit ? 1 : 0;
            before += CPictureFingerprint::Alike(it->second.views[0].bits, p.stored) ? 1 : 0;
            if (!hit) {
                std::printf("missed: %s %s\n", p.name.c_str(), kind.c_str());
            }
        }
        std::printf("| %s | %d / %d | %d / %d |\n", kind.c_str(), found, n, before, n);
        foundAll += found;
        beforeAll += before;
        total += n;
    }
    std::printf("| all | %d / %d (%.1f %%) | %d / %d (%.1f %%) |\n\n", foundAll, total,
                100.0 * foundAll / std::max(total, 1), beforeAll, total,
                100.0 * beforeAll / std::max(total, 1));
    int falseOriginals = 0;
    int falseAny = 0;
    int falseBefore = 0;
    int pairs = 0;
    for (const SPhoto& p : photos) {
        for (const SPhoto& q : photos) {
            if (&p == &q) {
                continue;
            }
            ++pairs;
            if (const auto own = p.copies.find("orig"); own != p.copies.end()) {
                falseBefore += CPictureFingerprint::Alike(own->second.views[0].bits, q.stored);
            }
            for (const auto& [kind, l] : p.copies) {
                if (CPictureLookup::Match(l, q.stored, useDetail ? &q.detail : nullptr) >= 0) {
                    ++falseAny;
                    if (kind == "orig") {
                        ++falseOriginals;
                    }
                    std::printf("false pair: %s (%s) ~ %s\n", p.name.c_str(), kind.c_str(),
                                q.name.c_str());
                }
            }
        }
    }
    std::printf("false pairs: %d of %d ordered pairs of originals (%d before: upright, 18 "
                "bits); %d of copies against other originals\n",
                falseOriginals, pairs, falseBefore, falseAny);
    std::sort(spreads.begin(), spreads.end());
    std::printf("smallest spreads of the originals' coefficients:");
    for (std::size_t k = 0; k < std::min<std::size_t>(5, spreads.size()); ++k) {
        std::printf(" %.0f (%s)", spreads[k].first, spreads[k].second.c_str());
    }
    std::printf("\n");
    std::sort(strongShare.begin(), strongShare.end());
    if (!strongShare.empty()) {
        std::printf("strong bits of the originals: min %.2f, median %.2f, max %.2f\n",
                    strongShare.front(), strongShare[strongShare.size() / 2], strongShare.back());
    }
    return 0;
}

// ---- speed --------------------------------------------------------------------

double runOnTwo(const std::vector<std::string>& files, bool yardstick, std::atomic<int>& failures) {
    std::atomic<std::size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
            if (yardstick) {
                if (run({"djpeg", "-scale", "1/8", files[i]}, false) != 0) {
                    ++failures;
                }
            } else if (!CPictureFingerprint::OfFile(files[i])) {
                ++failures;
            }
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    return since(start);
}

int speed(const std::string& list, int pairs) {
    std::vector<std::string> files;
    for (const std::string& f : readList(list, "")) {
        const std::string ext = lowerExtension(f);
        if (ext == "jpg") {
            files.push_back(f);
        }
    }
    std::uint64_t bytes = 0;
    for (const std::string& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) {
            bytes += static_cast<std::uint64_t>(st.st_size);
        }
    }
    std::printf("%zu JPEG files, %.1f MB\n", files.size(), static_cast<double>(bytes) / 1e6);
    std::atomic<int> failures{0};
    // Once each to read the files into the page cache.
    runOnTwo(files, true, failures);
    runOnTwo(files, false, failures);
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double djpeg = runOnTwo(files, true, failures);
        const double ours = runOnTwo(files, false, failures);
        ratios.push_back(ours / djpeg);
        std::printf("pair %2d: djpeg -scale 1/8 %.3f s, fingerprints %.3f s, ratio %.3f\n", i + 1,
                    djpeg, ours, ours / djpeg);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.3f (min %.3f, max %.3f); %d failures\n", ratios[ratios.size() / 2],
                ratios.front(), ratios.back(), failures.load());
    return failures.load() == 0 ? 0 : 1;
}

// ---- cpu ----------------------------------------------------------------------

// The processor time of the yardstick (jpeg_yardstick, beside this program)
// decoding the JPEG files of `list`; negative when it failed.
double yardstickSeconds(const std::string& list) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return -1;
    }
    std::string dir(self, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));
    const std::string command = "'" + dir + "/jpeg_yardstick' '" + list + "'";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) {
        return -1;
    }
    int decoded = 0;
    int failed = 0;
    double seconds = -1;
    if (std::fscanf(out, "%d decoded %d failed %lf s", &decoded, &failed, &seconds) != 3) {
        seconds = -1;
    }
    return ::pclose(out) == 0 ? seconds : -1;
}

// The processor time of this process (every thread) fingerprinting `files`
// one after the other, as a check by look does.
double fingerprintSeconds(const std::vector<std::string>& files, int& failures) {
    const double before = processCpuSeconds();
    for (const std::string& f : files) {
        SPictureLookup lookup;
        if (!CPictureFingerprint::OfFile(f, nullptr, {}, &lookup)) {
            ++failures;
        }
    }
    return processCpuSeconds() - before;
}

int cpu(const std::string& list, int pairs) {
    std::vector<std::string> files;
    for (const std::string& f : readList(list, "")) {
        if (lowerExtension(f) == "jpg") {
            files.push_back(f);
        }
    }
    std::printf("%zu JPEG files\n", files.size());
    int failures = 0;
    // Once each: the files into the page cache, the libraries loaded.
    if (yardstickSeconds(list) < 0) {
        std::fprintf(stderr, "jpeg_yardstick failed\n");
        return 1;
    }
    fingerprintSeconds(files, failures);
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double yardstick = yardstickSeconds(list);
        const double ours = fingerprintSeconds(files, failures);
        ratios.push_back(ours / yardstick);
        std::printf("pair %2d: libjpeg-turbo 1/8 grey %.3f s, fingerprints and lookups %.3f s "
                    "(processor time), ratio %.3f\n",
                    i + 1, yardstick, ours, ours / yardstick);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.3f (min %.3f, max %.3f); %d failures\n",
                ratios[ratios.size() / 2], ratios.front(), ratios.back(), failures);
    return failures == 0 ? 0 : 1;
}

// ---- match --------------------------------------------------------------------

// As `match`, with each new picture looked up as a check does: seventeen
// views (eight orientations, nine guesses of a cut), each with 18 weak bits of 128 (the median share of the
// calibration photos is 14 %) and a threshold of 15 strong bits; `batch`
// lookups at a time (FindMany; 120 as a check does, 1 for one at a time).
int matchLookups(std::size_t registered, std::size_t fresh, int threads, std::size_t batch) {
    std::mt19937_64 rng(17);
    std::vector<SPictureHash> hashes(registered);
    for (SPictureHash& h : hashes) {
        h = RandomHash(rng);
    }
    std::vector<SPictureLookup> queries(fresh);
    std::vector<std::uint32_t> planted(fresh, UINT32_MAX);
    for (std::size_t i = 0; i < fresh; ++i) {
        for (SPictureView& view : queries[i].views) {
            view.bits = RandomHash(rng);
            const SPictureHash weak = Flipped(SPictureHash{}, 18, rng);
            view.strong = {~weak.high, ~weak.low};
            view.threshold = 15;
        }
        if (i % 2 == 0 && registered > 0) {
            planted[i] = static_cast<std::uint32_t>(rng() % registered);
            SPictureView& view = queries[i].views[i / 2 % SPictureLookup::kViews];
            view.bits = Flipped(hashes[planted[i]], static_cast<int>(rng() % 16), rng);
        }
    }
    auto start = std::chrono::steady_clock::now();
    const CPictureIndex index(hashes);
    const double build = since(start);
    std::vector<std::vector<std::pair<std::uint32_t, int>>> found(fresh);
    std::vector<double> times;
    // The processor time of the rounds too: on a machine others use, the
    // time the threads would take with the cores to themselves.
    const double cpuBefore = processCpuSeconds();
    for (int round = 0; round < 5; ++round) {
        start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        // `batch` lookups at a time to whichever thread is free, as the
        // check does.
        std::atomic<std::size_t> next{0};
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (std::size_t i; (i = next.fetch_add(batch)) < fresh;) {
                    const std::size_t count = std::min(batch, fresh - i);
                    index.FindMany(&queries[i], count, &found[i]);
                }
            });
        }
        for (std::thread& w : workers) {
            w.join();
        }
        times.push_back(since(start));
    }
    const double cpuPerRound = (processCpuSeconds() - cpuBefore) / 5;
    std::sort(times.begin(), times.end());
    int wrong = 0;
    for (std::size_t i = 0; i < fresh; ++i) {
        if (planted[i] != UINT32_MAX &&
            std::none_of(found[i].begin(), found[i].end(),
                         [&](const auto& hit) { return hit.first == planted[i]; })) {
            ++wrong;
        }
    }
    const std::size_t sample = std::min<std::size_t>(fresh, 50);
    for (std::size_t i = 0; i < sample; ++i) {
        std::vector<std::pair<std::uint32_t, int>> all;
        for (std::size_t j = 0; j < registered; ++j) {
            const int o = CPictureLookup::Match(queries[i], hashes[j]);
            if (o >= 0) {
                all.emplace_back(static_cast<std::uint32_t>(j), o);
            }
        }
        wrong += all == found[i] ? 0 : 1;
    }
    std::printf("%zu registered, %zu new looked up in 17 views, %d thread%s, %zu at a time\n",
                registered, fresh, threads, threads == 1 ? "" : "s", batch);
    std::printf("index built in %.3f s; queries %.3f s (median of 5; fewest %.3f s); "
                "processor time %.3f s a round (%.3f s a thread); wrong %d\n",
                build, times[times.size() / 2], times.front(), cpuPerRound,
                cpuPerRound / threads, wrong);
    return wrong == 0 ? 0 : 1;
}

int match(std::size_t registered, std::size_t fresh, int threads) {
    const int threshold = CPictureFingerprint::kThreshold;
    std::mt19937_64 rng(17);
    std::vector<SPictureHash> hashes(registered);
    for (SPictureHash& h : hashes) {
        h = RandomHash(rng);
    }
    std::vector<SPictureHash> queries(fresh);
    std::vector<std::uint32_t> planted(fresh, UINT32_MAX);
    for (std::size_t i = 0; i < fresh; ++i) {
        if (i % 2 == 0 && registered > 0) {
            planted[i] = static_cast<std::uint32_t>(rng() % registered);
            queries[i] = Flipped(hashes[planted[i]], static_cast<int>(rng() % (threshold + 1)), rng);
        } else {
            queries[i] = RandomHash(rng);
        }
    }
    const long rssBefore = peakRssKiB();

    auto start = std::chrono::steady_clock::now();
    const CPictureIndex index(hashes);
    const double build = since(start);
    const long rssAfter = peakRssKiB();

    // The queries five times over: the median time, and the fewest.
    std::vector<std::vector<std::uint32_t>> found(fresh);
    std::size_t matches = 0;
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                for (std::size_t i = static_cast<std::size_t>(t); i < fresh;
                     i += static_cast<std::size_t>(threads)) {
                    index.Find(queries[i], threshold, found[i]);
                }
            });
        }
        for (std::thread& w : workers) {
            w.join();
        }
        times.push_back(since(start));
        matches = 0;
        for (const auto& f : found) {
            matches += f.size();
        }
    }
    std::sort(times.begin(), times.end());
    const double find = times[times.size() / 2];

    // Every planted twin found, and a sample of queries exactly as a full
    // comparison answers.
    int wrong = 0;
    for (std::size_t i = 0; i < fresh; ++i) {
        if (planted[i] != UINT32_MAX &&
            !std::binary_search(found[i].begin(), found[i].end(), planted[i])) {
            ++wrong;
        }
    }
    const std::size_t sample = std::min<std::size_t>(fresh, 200);
    for (std::size_t i = 0; i < sample; ++i) {
        std::vector<std::uint32_t> all;
        for (std::size_t j = 0; j < registered; ++j) {
            if (CPictureFingerprint::Distance(hashes[j], queries[i]) <= threshold) {
                all.push_back(static_cast<std::uint32_t>(j));
            }
        }
        wrong += all == found[i] ? 0 : 1;
    }

    std::printf("%zu registered, %zu new, threshold %d, %d thread%s\n", registered, fresh,
                threshold, threads, threads == 1 ? "" : "s");
    std::printf("index built in %.3f s; %.1f bytes per fingerprint (%.1f MB), peak RSS +%.1f MB\n",
                build, static_cast<double>(index.MemoryBytes()) / static_cast<double>(registered),
                static_cast<double>(index.MemoryBytes()) / 1e6,
                static_cast<double>(rssAfter - rssBefore) / 1024.0);
    std::printf("%zu queries in %.3f s (median of 5; fewest %.3f s), %.1f us each, %zu matches; "
                "build and queries %.3f s\n",
                fresh, find, times.front(), find / static_cast<double>(fresh) * 1e6, matches,
                build + find);
    std::printf("answers checked: %d wrong (planted twins, and %zu queries against a full scan)\n",
                wrong, sample);
    return wrong == 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_picture calibrate LIST WORKDIR [ROOT]\n"
                 "       bench_picture speed LIST [PAIRS]\n"
                 "       bench_picture cpu LIST [PAIRS]\n"
                 "       bench_picture lookup DIR [--no-detail]\n"
                 "       bench_picture match [REGISTERED] [NEW] [THREADS]\n"
                 "       bench_picture match-lookups [REGISTERED] [NEW] [THREADS] [BATCH]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    if (command == "calibrate" && (argc == 4 || argc == 5)) {
        return calibrate(argv[2], argv[3], argc == 5 ? argv[4] : "");
    }
    if (command == "speed" && (argc == 3 || argc == 4)) {
        return speed(argv[2], argc == 4 ? std::atoi(argv[3]) : 15);
    }
    if (command == "cpu" && (argc == 3 || argc == 4)) {
        return cpu(argv[2], argc == 4 ? std::atoi(argv[3]) : 15);
    }
    if (command == "lookup" && (argc == 3 || (argc == 4 && std::string(argv[3]) == "--no-detail"))) {
        return lookup(argv[2], argc == 3);
    }
    if (command == "match-lookups" && argc <= 6) {
        return matchLookups(argc >= 3 ? std::stoul(argv[2]) : 1000000,
                            argc >= 4 ? std::stoul(argv[3]) : 10000,
                            argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1,
                            argc >= 6 ? std::max<std::size_t>(1, std::stoul(argv[5]))
                                      : CPictureIndex::kLookupsAtOnce);
    }
    if (command == "match" && argc <= 5) {
        return match(argc >= 3 ? std::stoul(argv[2]) : 1000000,
                     argc >= 4 ? std::stoul(argv[3]) : 10000,
                     argc >= 5 ? std::max(1, std::atoi(argv[4])) : 1);
    }
    return usage();
}
