#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CSettingsFile;

// Check mode and the ten match criteria. Each flag is on when nonzero. The
// settings keys double as the criteria's two-letter codes.
struct CMatchCriteria {
    std::int32_t m_bCheckMode = 0;
    std::int32_t m_bByName = 0;
    std::int32_t m_bBySize = 0;
    std::int32_t m_bByExt = 0;
    std::int32_t m_bByAttr = 0;
    std::int32_t m_bByCreated = 0;
    std::int32_t m_bByAccessed = 0;
    std::int32_t m_bByWritten = 0;
    std::int32_t m_bByPath = 0;
    // Same content: both records' fingerprints are known and equal.
    std::int32_t m_bByContent = 0;
    // Similar pictures: both records' picture fingerprints are known and at
    // most CPictureFingerprint::kThreshold bits apart.
    std::int32_t m_bByPicture = 0;

    static constexpr int kFlagCount = 11;
    static constexpr const char* kSection = "VLM";
    // Settings keys in the order of the flags above (index 0 is check mode).
    static constexpr std::array<const char*, kFlagCount> kKeys = {
        "CM", "FN", "FS", "FT", "FA", "CT", "AT", "WT", "FP", "FC", "FI"};
    // The table column (CFileInfo::Column, 8 for the fingerprints, 9 for the
    // picture fingerprints) compared by flag 1..10; -1 for check mode.
    static constexpr std::array<int, kFlagCount> kColumns = {-1, 0, 2, 3, 4, 5, 6, 7, 1, 8, 9};
    static constexpr int kContentFlag = 9;
    static constexpr int kPictureFlag = 10;

    // Flag by index in key order.
    [[nodiscard]] std::int32_t& Flag(int index);
    [[nodiscard]] std::int32_t Flag(int index) const;

    // Reads the eleven keys of section "VLM"; missing ones read 0.
    void Load(const CSettingsFile& file);
    // Writes the eleven keys, in key order, as decimal text. False when the write failed.
    bool Save(CSettingsFile& file) const;

    // Switches criteria on from a comma-separated list of codes ("FN,FS"). Returns
    // false, with the offending code in `bad`, for an unknown code.
    bool ParseCodes(std::string_view codes, std::string& bad);

    // True when at least one of the ten criteria is on.
    [[nodiscard]] bool AnyCriterion() const;
};
