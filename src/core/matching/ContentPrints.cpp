#include "matching/ContentPrints.h"

#include <sys/stat.h>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "catalog/FileInfo.h"
#include "catalog/Fingerprint.h"
#include "catalog/RecordCapture.h"

bool CContentPrints::FileSize(const CFileInfo& table, std::size_t i, std::uint64_t& size) {
    if (table.m_aAttr[i] == CRecordCapture::kWordFolder) {
        return false;
    }
    const std::string_view text = table.m_aSize[i];
    std::uint64_t value = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == ',') {
            continue;
        }
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        digits = true;
    }
    size = value;
    return digits;
}

std::vector<std::pair<std::size_t, std::string>> CContentPrints::Compute(
    CFileInfo& pending, const CFileInfo& registered, const std::atomic<bool>* cancel,
    SStats* stats, SProgress* progress) {
    SStats local;
    SStats& st = stats != nullptr ? *stats : local;
    SProgress localProgress;
    SProgress& pr = progress != nullptr ? *progress : localProgress;

    // How many new files have each size, and which sizes registered files have.
    std::unordered_map<std::uint64_t, std::size_t> pendingSizes;
    std::vector<std::uint64_t> sizeOf(pending.GetCount(), 0);
    std::vector<char> isFile(pending.GetCount(), 0);
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (FileSize(pending, i, sizeOf[i])) {
            isFile[i] = 1;
            ++pendingSizes[sizeOf[i]];
        }
    }
    std::unordered_set<std::uint64_t> registeredSizes;
    // Registered records without a fingerprint, with their sizes.
    std::vector<std::pair<std::size_t, std::uint64_t>> registeredLacking;
    for (std::size_t j = 0; j < registered.GetCount(); ++j) {
        std::uint64_t size = 0;
        if (FileSize(registered, j, size) && pendingSizes.count(size) != 0) {
            registeredSizes.insert(size);
            if (registered.Fingerprint(j).empty()) {
                registeredLacking.emplace_back(j, size);
            }
        }
    }

    std::vector<std::size_t> pendingToRead;
    for (std::size_t i = 0; i < pending.GetCount(); ++i) {
        if (!isFile[i]) {
            continue;
        }
        if (pendingSizes[sizeOf[i]] > 1 || registeredSizes.count(sizeOf[i]) != 0) {
            pendingToRead.push_back(i);
        } else {
            ++st.skipped;
        }
    }
    // Registered files are read only for sizes some new file that is read has.
    std::vector<std::pair<std::size_t, std::uint64_t>> registeredToRead;
    for (const auto& [j, size] : registeredLacking) {
        if (pendingSizes[size] > 1 || registeredSizes.count(size) != 0) {
            registeredToRead.emplace_back(j, size);
        }
    }
    pr.filesToDo = pendingToRead.size() + registeredToRead.size();

    std::string print;
    auto stopped = [&] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };
    for (const std::size_t i : pendingToRead) {
        if (stopped()) {
            break;
        }
        if (CFingerprint::OfFile(pending.m_aPath.str(i), print, cancel, &pr.bytesRead)) {
            pending.SetFingerprint(i, print);
            ++st.pendingRead;
        } else {
            ++st.failed;
        }
        ++pr.filesDone;
    }
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const auto& [j, size] : registeredToRead) {
        if (stopped()) {
            break;
        }
        struct stat status {};
        // The file must still be the one the record describes.
        if (CFingerprint::OfFile(registered.m_aPath.str(j), print, cancel, &pr.bytesRead,
                                 &status) &&
            static_cast<std::uint64_t>(status.st_size) == size &&
            CRecordCapture::FormatLocalTime(status.st_mtime) == registered.m_aWritten[j]) {
            found.emplace_back(j, print);
            ++st.registeredRead;
        } else {
            ++st.failed;
        }
        ++pr.filesDone;
    }
    st.bytes = pr.bytesRead.load();
    return found;
}

void CContentPrints::Apply(CFileInfo& registered,
                           const std::vector<std::pair<std::size_t, std::string>>& found) {
    for (const auto& [j, print] : found) {
        if (j < registered.GetCount()) {
            registered.SetFingerprint(j, print);
        }
    }
}
