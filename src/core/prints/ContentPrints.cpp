#include "prints/ContentPrints.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "capture/RecordCapture.h"
#include "format/FileInfo.h"
#include "io/ParallelReads.h"
#include "prints/Fingerprint.h"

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

using SFound = std::vector<std::pair<std::size_t, std::string>>;

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {};
    struct stat y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// One run of CContentPrints::Compute, in its steps: the sizes of both tables,
// each new file's own registered record, the files to read, the look at the
// edges that rules out files without a twin, the reading of whole files, and
// what the readings give.
class CComputeRun {
public:
    CComputeRun(CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel,
                CContentPrints::SStats& stats, CContentPrints::SProgress& progress,
                bool withinDrop)
        : m_pending(pending),
          m_registered(registered),
          m_cancel(cancel),
          m_st(stats),
          m_pr(progress),
          m_bWithin(withinDrop) {}

    SFound Run() {
        countSizes();
        findOwnRecords();
        planReads();
        ruleOutByEdges();
        readWholeFiles();
        std::sort(m_found.begin(), m_found.end());
        m_st.bytes = m_pr.bytesRead.load();
        return std::move(m_found);
    }

private:
    [[nodiscard]] bool registeredHas(std::uint64_t size) const {
        return m_registeredCount.count(size) != 0;
    }
    // Whether another file that counts has this size: a registered one, or,
    // when copies inside the drop are looked for, another new one.
    [[nodiscard]] bool twinPossible(std::uint64_t size) const {
        return registeredHas(size) || (m_bWithin && m_pendingSizes.at(size) > 1);
    }
    [[nodiscard]] bool stopped() const {
        return m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed);
    }
    [[nodiscard]] std::string pathOf(const SRead& r) const {
        return r.pending != kNone ? m_pending.m_aPath.str(r.pending)
                                  : m_registered.PlaceOf(r.registered);
    }
    static std::string stateKey(const CFileInfo& t, std::size_t k) {
        std::string key(t.m_aSize[k]);
        key += '\t';
        key += t.m_aWritten[k];
        return key;
    }

    // How many new files have each size, and which of those sizes registered
    // files have; which registered records lack a fingerprint; and the sizes
    // where some record already has one (its file is not read, so no file of
    // that size can be ruled out by its edges).
    void countSizes() {
        const std::size_t n = m_pending.GetCount();
        m_pendingSizes.reserve(n);
        m_sizeOf.assign(n, 0);
        m_isFile.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (CContentPrints::FileSize(m_pending, i, m_sizeOf[i])) {
                m_isFile[i] = 1;
                ++m_pendingSizes[m_sizeOf[i]];
            }
        }
        m_registeredCount.reserve(m_pendingSizes.size());
        m_registeredByPath.reserve(std::min(m_registered.GetCount(), n));
        for (std::size_t j = 0; j < m_registered.GetCount(); ++j) {
            std::uint64_t size = 0;
            if (CContentPrints::FileSize(m_registered, j, size) &&
                m_pendingSizes.count(size) != 0) {
                ++m_registeredCount[size];
                m_registeredCounting.push_back(j);
                m_registeredByPath.emplace(m_registered.m_aPath[j], j);
                if (m_registered.Fingerprint(j).empty()) {
                    m_registeredLacking.emplace_back(j, size);
                } else {
                    m_knownSizes.insert(size);
                }
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (m_isFile[i] && !m_pending.Fingerprint(i).empty()) {
                m_knownSizes.insert(m_sizeOf[i]);
            }
        }
    }

    // The registered record whose own file new record i is: the same path or
    // the same file, with the same size and write time. The registered files
    // by size and write time, for a new path that names one of them by
    // another path (a link, another mount), are made only when some new path
    // is not a registered one: a check of the folders a catalog was made
    // from finds every file by its path.
    std::size_t ownRecord(std::size_t i) {
        const std::string_view path = m_pending.m_aPath[i];
        if (const auto it = m_registeredByPath.find(path); it != m_registeredByPath.end()) {
            const std::size_t j = it->second;
            return m_registered.m_aSize[j] == m_pending.m_aSize[i] &&
                           m_registered.m_aWritten[j] == m_pending.m_aWritten[i]
                       ? j
                       : kNone;
        }
        if (!m_byStateMade) {
            m_byStateMade = true;
            for (const std::size_t j : m_registeredCounting) {
                m_registeredByState[stateKey(m_registered, j)].push_back(j);
            }
        }
        const auto same = m_registeredByState.find(stateKey(m_pending, i));
        if (same == m_registeredByState.end()) {
            return kNone;
        }
        for (const std::size_t j : same->second) {
            if (sameFile(std::string(path), m_registered.PlaceOf(j))) {
                return j;
            }
        }
        return kNone;
    }

    void findOwnRecords() {
        m_ownOf.assign(m_pending.GetCount(), kNone);
        for (std::size_t i = 0; i < m_pending.GetCount(); ++i) {
            if (m_isFile[i] && registeredHas(m_sizeOf[i])) {
                m_ownOf[i] = ownRecord(i);
            }
        }
    }

    // The new file i was read when it was taken in: its own record, if it
    // lacks a fingerprint, takes it too.
    void shareTakenPrint(std::size_t i) {
        if (const std::size_t j = m_ownOf[i]; j != kNone && m_registered.Fingerprint(j).empty() &&
                                              m_registeredTaken[j] == 0) {
            m_registeredTaken[j] = 1;
            m_found.emplace_back(j, std::string(m_pending.Fingerprint(i)));
            ++m_st.shared;
        }
    }

    // The new file i and its own record j, which lacks a fingerprint: when
    // no other file has their size they can only match each other, and a key
    // naming the file says so without a reading. True when that was so.
    bool sameFileWithoutReading(std::size_t i, std::size_t j) {
        if (m_pendingSizes[m_sizeOf[i]] != 1 || m_registeredCount[m_sizeOf[i]] != 1) {
            return false;
        }
        std::string key = CContentPrints::SameFileKey(m_registered, j);
        m_pending.SetSameFile(i, key);
        m_found.emplace_back(j, std::move(key));
        ++m_st.sameFile;
        return true;
    }

    // The files to read: each new file that some other file has the size of
    // (once for itself and its own record), then the registered files that
    // lack a fingerprint, of the sizes some new file that is read has.
    void planReads() {
        m_registeredTaken.assign(m_registered.GetCount(), 0);
        for (std::size_t i = 0; i < m_pending.GetCount(); ++i) {
            if (!m_isFile[i]) {
                continue;
            }
            if (!m_pending.Fingerprint(i).empty()) {
                shareTakenPrint(i);
                continue;
            }
            if (!twinPossible(m_sizeOf[i])) {
                ++m_st.skipped;
                continue;
            }
            SRead read;
            read.pending = i;
            read.size = m_sizeOf[i];
            if (const std::size_t j = m_ownOf[i]; j != kNone) {
                if (!m_registered.Fingerprint(j).empty()) {
                    // The record's fingerprint describes this very file as it is.
                    m_pending.SetFingerprint(i, m_registered.Fingerprint(j));
                    ++m_st.shared;
                    continue;
                }
                if (m_registeredTaken[j] == 0) {
                    m_registeredTaken[j] = 1;
                    if (sameFileWithoutReading(i, j)) {
                        continue;
                    }
                    read.registered = j;  // one reading for both
                }
            }
            m_reads.push_back(read);
        }
        for (const auto& [j, size] : m_registeredLacking) {
            if (m_registeredTaken[j] == 0 && twinPossible(size)) {
                SRead read;
                read.registered = j;
                read.size = size;
                m_reads.push_back(read);
            }
        }
    }

    // Read k has no twin and is not read whole. When it is a new path and its
    // own record, the two match each other only, and get the same-file key
    // instead.
    void noTwin(std::size_t k, std::vector<char>& drop) {
        const SRead& r = m_reads[k];
        if (r.pending != kNone && r.registered != kNone) {
            std::string key = CContentPrints::SameFileKey(m_registered, r.registered);
            m_pending.SetSameFile(r.pending, key);
            m_found.emplace_back(r.registered, std::move(key));
            ++m_st.sameFile;
        } else {
            ++m_st.ruledOut;
        }
        drop[k] = 1;
    }

    // Before whole files are read, a look at the edges of the files of each
    // size: a file whose edges no other file of its size shares has no twin,
    // and is not read whole (a new path and its own record are one file).
    // Sizes with a known fingerprint are left alone, and so are small files,
    // which the look would read whole anyway.
    void ruleOutByEdges() {
        std::unordered_map<std::uint64_t, std::vector<std::size_t>> bySize;
        for (std::size_t k = 0; k < m_reads.size(); ++k) {
            if (m_reads[k].size > 2 * CFingerprint::kEdgeBytes &&
                m_knownSizes.count(m_reads[k].size) == 0) {
                bySize[m_reads[k].size].push_back(k);
            }
        }
        std::vector<char> drop(m_reads.size(), 0);
        std::vector<std::size_t> looked;
        for (auto& [size, group] : bySize) {
            if (group.size() > 1) {
                looked.insert(looked.end(), group.begin(), group.end());
            } else {
                noTwin(group[0], drop);  // alone in its size, with no fingerprint to meet
            }
        }
        std::vector<std::string> edges(m_reads.size());
        std::vector<std::string> lookPaths;
        lookPaths.reserve(looked.size());
        for (const std::size_t k : looked) {
            lookPaths.push_back(pathOf(m_reads[k]));
        }
        CParallelReads::Run(CParallelReads::Plan(lookPaths), [&](std::size_t n) {
            if (!stopped()) {
                (void)CFingerprint::Edges(lookPaths[n], edges[looked[n]], &m_pr.bytesRead);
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
                    noTwin(k, drop);
                }
            }
        }
        std::size_t kept = 0;
        for (std::size_t k = 0; k < m_reads.size(); ++k) {
            if (drop[k] == 0) {
                m_reads[kept++] = m_reads[k];
            }
        }
        m_reads.resize(kept);
    }

    // Reads the files left whole, each into a slot of its own, then sets
    // what they gave: the new records' fingerprints, and the registered
    // records' for the caller, where the file is still the one the record
    // describes.
    void readWholeFiles() {
        m_pr.filesDone = 0;
        m_pr.filesToDo = m_reads.size();
        std::vector<std::string> paths;
        paths.reserve(m_reads.size());
        for (const SRead& r : m_reads) {
            paths.push_back(pathOf(r));
        }
        std::vector<std::string> prints(m_reads.size());
        std::vector<char> registeredValid(m_reads.size(), 0);
        const CParallelReads::SPlan plan = CParallelReads::Plan(paths);
        CParallelReads::Run(plan, [&](std::size_t k) {
            if (stopped()) {
                return;
            }
            const SRead& r = m_reads[k];
            struct stat status {};
            if (CFingerprint::OfFile(paths[k], prints[k], m_cancel, &m_pr.bytesRead, &status,
                                     !plan.cached) &&
                r.registered != kNone) {
                registeredValid[k] = static_cast<std::uint64_t>(status.st_size) == r.size &&
                                     CRecordCapture::FormatLocalTime(status.st_mtime) ==
                                         m_registered.m_aWritten[r.registered];
            }
            m_pr.filesDone.fetch_add(1, std::memory_order_relaxed);
        });
        for (std::size_t k = 0; k < m_reads.size(); ++k) {
            const SRead& r = m_reads[k];
            const bool read = !prints[k].empty();
            if (r.pending != kNone) {
                if (read) {
                    m_pending.SetFingerprint(r.pending, prints[k]);
                    ++m_st.pendingRead;
                } else {
                    ++m_st.failed;
                }
            }
            if (r.registered != kNone) {
                if (read && registeredValid[k] != 0) {
                    m_found.emplace_back(r.registered, prints[k]);
                    ++m_st.registeredRead;
                } else if (r.pending == kNone || read) {
                    ++m_st.failed;
                }
            }
        }
    }

    CFileInfo& m_pending;
    const CFileInfo& m_registered;
    const std::atomic<bool>* m_cancel;
    CContentPrints::SStats& m_st;
    CContentPrints::SProgress& m_pr;
    bool m_bWithin;  // new files of one size may be copies of each other

    std::unordered_map<std::uint64_t, std::size_t> m_pendingSizes;  // new files per size
    std::vector<std::uint64_t> m_sizeOf;                             // per new record
    std::vector<char> m_isFile;                                      // per new record
    // Registered files per size that some new file has.
    std::unordered_map<std::uint64_t, std::size_t> m_registeredCount;
    std::unordered_set<std::uint64_t> m_knownSizes;
    // Registered records without a fingerprint, with their sizes.
    std::vector<std::pair<std::size_t, std::uint64_t>> m_registeredLacking;
    // Registered files of the sizes that count, by path, and those records.
    std::unordered_map<std::string_view, std::size_t> m_registeredByPath;
    std::vector<std::size_t> m_registeredCounting;
    std::unordered_map<std::string, std::vector<std::size_t>> m_registeredByState;
    bool m_byStateMade = false;
    std::vector<std::size_t> m_ownOf;       // each new file's own registered record, or kNone
    std::vector<char> m_registeredTaken;    // per registered record: read or given already
    std::vector<SRead> m_reads;
    SFound m_found;
};

}  // namespace

std::vector<std::pair<std::size_t, std::string>> CContentPrints::Compute(
    CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel, SStats* stats,
    SProgress* progress, bool withinDrop) {
    SStats local;
    SProgress localProgress;
    return CComputeRun(pending, registered, cancel, stats != nullptr ? *stats : local,
                       progress != nullptr ? *progress : localProgress, withinDrop)
        .Run();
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
