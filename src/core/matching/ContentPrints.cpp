#include "matching/ContentPrints.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/FileInfo.h"
#include "catalog/Fingerprint.h"
#include "catalog/ParallelReads.h"
#include "catalog/RecordCapture.h"

bool CContentPrints::FileSize(const CFileInfo& table, std::size_t i, std::uint64_t& size) {
    return CRecordPrints::RecordedSize(table, i, size);
}

namespace {

// One file to read whole: a pending record's, a registered record's, or the
// one file of a pending record and the registered record that describes it.
struct SRead {
    std::size_t pending = SIZE_MAX;     // SIZE_MAX: none
    std::size_t registered = SIZE_MAX;  // SIZE_MAX: none
    std::uint64_t size = 0;
};

constexpr std::size_t kNone = SIZE_MAX;

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

}  // namespace

std::vector<std::pair<std::size_t, std::string>> CContentPrints::Compute(
    CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel, SStats* stats,
    SProgress* progress) {
    SStats local;
    SStats& st = stats != nullptr ? *stats : local;
    SProgress localProgress;
    SProgress& pr = progress != nullptr ? *progress : localProgress;

    // How many new files have each size, and which sizes registered files have.
    std::unordered_map<std::uint64_t, std::size_t> pendingSizes;
    pendingSizes.reserve(pending.GetCount());
    std::vector<std::uint64_t> sizeOf(pending.GetCount(), 0);
    std::vector<char> isFile(pending.GetCount(), 0);
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (FileSize(pending, i, sizeOf[i])) {
            isFile[i] = 1;
            ++pendingSizes[sizeOf[i]];
        }
    }
    // How many registered files have each size that some new file has.
    std::unordered_map<std::uint64_t, std::size_t> registeredCount;
    registeredCount.reserve(pendingSizes.size());
    // Sizes where some record already has a fingerprint: its file is not
    // read, so no file of that size can be ruled out by its edges.
    std::unordered_set<std::uint64_t> knownSizes;
    // Registered records without a fingerprint, with their sizes.
    std::vector<std::pair<std::size_t, std::uint64_t>> registeredLacking;
    // Registered files of the sizes that count, by path: a new path may be a
    // registered record's own file.
    std::unordered_map<std::string_view, std::size_t> registeredByPath;
    registeredByPath.reserve(std::min(registered.GetCount(), pending.GetCount()));
    std::vector<std::size_t> registeredCounting;  // those records
    for (std::size_t j = 0; j < registered.GetCount(); ++j) {
        std::uint64_t size = 0;
        if (FileSize(registered, j, size) && pendingSizes.count(size) != 0) {
            ++registeredCount[size];
            registeredCounting.push_back(j);
            registeredByPath.emplace(registered.m_aPath[j], j);
            if (registered.Fingerprint(j).empty()) {
                registeredLacking.emplace_back(j, size);
            } else {
                knownSizes.insert(size);
            }
        }
    }
    auto registeredHas = [&](std::uint64_t size) { return registeredCount.count(size) != 0; };
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (isFile[i] && !pending.Fingerprint(i).empty()) {
            knownSizes.insert(sizeOf[i]);
        }
    }

    // The same registered files by size and write time, for a new path that
    // names one of them by another path (a link, another mount). Made only
    // when some new path is not a registered one: a check of the folders a
    // catalog was made from finds every file by its path.
    std::unordered_map<std::string, std::vector<std::size_t>> registeredByState;
    bool byStateMade = false;
    auto stateKey = [](const CFileInfo& t, std::size_t k) {
        std::string key(t.m_aSize[k]);
        key += '\t';
        key += t.m_aWritten[k];
        return key;
    };

    // The registered record whose own file new record i is: the same path or
    // the same file, with the same size and write time.
    auto ownRecord = [&](std::size_t i) -> std::size_t {
        const std::string_view path = pending.m_aPath[i];
        if (const auto it = registeredByPath.find(path); it != registeredByPath.end()) {
            const std::size_t j = it->second;
            return registered.m_aSize[j] == pending.m_aSize[i] &&
                           registered.m_aWritten[j] == pending.m_aWritten[i]
                       ? j
                       : kNone;
        }
        if (!byStateMade) {
            byStateMade = true;
            for (const std::size_t j : registeredCounting) {
                registeredByState[stateKey(registered, j)].push_back(j);
            }
        }
        const auto same = registeredByState.find(stateKey(pending, i));
        if (same == registeredByState.end()) {
            return kNone;
        }
        for (const std::size_t j : same->second) {
            if (sameFile(std::string(path), registered.m_aPath.str(j))) {
                return j;
            }
        }
        return kNone;
    };

    // Each new file's own registered record, where it has one.
    std::vector<std::size_t> ownOf(pending.GetCount(), kNone);
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (isFile[i] && registeredHas(sizeOf[i])) {
            ownOf[i] = ownRecord(i);
        }
    }

    std::vector<SRead> reads;
    std::vector<std::pair<std::size_t, std::string>> found;
    std::vector<char> registeredTaken(registered.GetCount(), 0);
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (!isFile[i]) {
            continue;
        }
        if (!pending.Fingerprint(i).empty()) {
            // Read when it was taken in: its own record, if it lacks one,
            // takes it too.
            if (const std::size_t j = ownOf[i];
                j != kNone && registered.Fingerprint(j).empty() && registeredTaken[j] == 0) {
                registeredTaken[j] = 1;
                found.emplace_back(j, std::string(pending.Fingerprint(i)));
                ++st.shared;
            }
            continue;
        }
        if (pendingSizes[sizeOf[i]] <= 1 && !registeredHas(sizeOf[i])) {
            ++st.skipped;
            continue;
        }
        SRead read;
        read.pending = i;
        read.size = sizeOf[i];
        if (const std::size_t j = ownOf[i]; j != kNone) {
            if (!registered.Fingerprint(j).empty()) {
                // The record's fingerprint describes this very file as it is.
                pending.SetFingerprint(i, registered.Fingerprint(j));
                ++st.shared;
                continue;
            }
            if (registeredTaken[j] == 0) {
                registeredTaken[j] = 1;
                if (pendingSizes[sizeOf[i]] == 1 && registeredCount[sizeOf[i]] == 1) {
                    // No other file has this size: the new path and its record
                    // can only match each other, and a key naming the file
                    // says so without a reading.
                    std::string key = SameFileKey(registered, j);
                    pending.SetSameFile(i, key);
                    found.emplace_back(j, std::move(key));
                    ++st.sameFile;
                    continue;
                }
                read.registered = j;  // one reading for both
            }
        }
        reads.push_back(read);
    }
    // Registered files are read only for sizes some new file that is read has.
    for (const auto& [j, size] : registeredLacking) {
        if (registeredTaken[j] == 0 && (pendingSizes[size] > 1 || registeredHas(size))) {
            SRead read;
            read.registered = j;
            read.size = size;
            reads.push_back(read);
        }
    }

    auto pathOf = [&](const SRead& r) {
        return r.pending != kNone ? pending.m_aPath.str(r.pending)
                                  : registered.m_aPath.str(r.registered);
    };
    auto stopped = [&] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };

    // Before whole files are read, a look at the edges of the files of each
    // size: a file whose edges no other file of its size shares has no twin,
    // and is not read whole (a new path and its own record are one file).
    // Sizes with a known fingerprint are left alone, and so are small files,
    // which the look would read whole anyway.
    {
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> bySize;
        for (std::size_t k = 0; k < reads.size(); ++k) {
            if (reads[k].size > 2 * CFingerprint::kEdgeBytes &&
                knownSizes.count(reads[k].size) == 0) {
                bySize[reads[k].size].push_back(k);
            }
        }
        // A file with no twin is not read whole. When it is a new path and
        // its own record, the two match each other only, and get the
        // same-file key instead.
        std::vector<char> drop(reads.size(), 0);
        auto noTwin = [&](std::size_t k) {
            const SRead& r = reads[k];
            if (r.pending != kNone && r.registered != kNone) {
                std::string key = SameFileKey(registered, r.registered);
                pending.SetSameFile(r.pending, key);
                found.emplace_back(r.registered, std::move(key));
                ++st.sameFile;
            } else {
                ++st.ruledOut;
            }
            drop[k] = 1;
        };
        std::vector<std::size_t> looked;
        for (auto& [size, group] : bySize) {
            if (group.size() > 1) {
                looked.insert(looked.end(), group.begin(), group.end());
            } else {
                noTwin(group[0]);  // alone in its size, with no fingerprint to meet
            }
        }
        std::vector<std::string> edges(reads.size());
        std::vector<std::string> lookPaths;
        lookPaths.reserve(looked.size());
        for (const std::size_t k : looked) {
            lookPaths.push_back(pathOf(reads[k]));
        }
        CParallelReads::Run(CParallelReads::Plan(lookPaths), [&](std::size_t n) {
            if (!stopped()) {
                (void)CFingerprint::Edges(lookPaths[n], edges[looked[n]], &pr.bytesRead);
            }
        });
        for (auto& [size, group] : bySize) {
            if (group.size() < 2) {
                continue;
            }
            std::unordered_map<std::string_view, std::size_t> seen;
            for (const std::size_t k : group) {
                ++seen[edges[k]];
            }
            for (const std::size_t k : group) {
                // A file whose edges could not be read is read whole, and
                // fails there as it would have.
                if (!edges[k].empty() && seen[edges[k]] == 1) {
                    noTwin(k);
                }
            }
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < reads.size(); ++k) {
            if (drop[k] == 0) {
                reads[kept++] = reads[k];
            }
        }
        reads.resize(kept);
    }

    pr.filesDone = 0;
    pr.filesToDo = reads.size();
    std::vector<std::string> paths;
    paths.reserve(reads.size());
    for (const SRead& r : reads) {
        paths.push_back(pathOf(r));
    }
    // Each reading fills its own slot; the tables are set afterwards, here.
    std::vector<std::string> prints(reads.size());
    std::vector<char> registeredValid(reads.size(), 0);
    const CParallelReads::SPlan plan = CParallelReads::Plan(paths);
    CParallelReads::Run(plan, [&](std::size_t k) {
        if (stopped()) {
            return;
        }
        const SRead& r = reads[k];
        struct stat status {};
        if (CFingerprint::OfFile(paths[k], prints[k], cancel, &pr.bytesRead, &status,
                                 !plan.cached) &&
            r.registered != kNone) {
            // The file must still be the one the record describes.
            registeredValid[k] = static_cast<std::uint64_t>(status.st_size) == r.size &&
                                 CRecordCapture::FormatLocalTime(status.st_mtime) ==
                                     registered.m_aWritten[r.registered];
        }
        pr.filesDone.fetch_add(1, std::memory_order_relaxed);
    });

    for (std::size_t k = 0; k < reads.size(); ++k) {
        const SRead& r = reads[k];
        const bool read = !prints[k].empty();
        if (r.pending != kNone) {
            if (read) {
                pending.SetFingerprint(r.pending, prints[k]);
                ++st.pendingRead;
            } else {
                ++st.failed;
            }
        }
        if (r.registered != kNone) {
            if (read && registeredValid[k] != 0) {
                found.emplace_back(r.registered, prints[k]);
                ++st.registeredRead;
            } else if (r.pending == kNone || read) {
                ++st.failed;
            }
        }
    }
    std::sort(found.begin(), found.end());
    st.bytes = pr.bytesRead.load();
    return found;
}

void CContentPrints::Apply(CFileInfo& registered,
                           const std::vector<std::pair<std::size_t, std::string>>& found) {
    for (const auto& [j, print] : found) {
        if (j >= registered.GetCount()) {
            continue;
        }
        if (print.size() == CFingerprint::kBytes) {
            registered.SetFingerprint(j, print);
        } else {
            registered.SetSameFile(j, print);
        }
    }
}

std::string CContentPrints::SameFileKey(const CFileInfo& registered, std::size_t j) {
    std::string key(1, '\x01');
    key += registered.m_aPath[j];
    key += '\0';
    key += registered.m_aSize[j];
    key += '\0';
    key += registered.m_aWritten[j];
    return key;
}
