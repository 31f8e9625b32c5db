/*
 * Lets loading, saving and parsing run over separate flag fields by index. Flag() ties an index to
 * a field and kKeys ties it to a settings key, so both must keep the same order. Index 0 is the
 * check mode, which is why loops over the criteria start at 1.
 */
#include "settings/MatchCriteria.h"

#include "settings/SettingsFile.h"

// The index is not checked: it must be from 0 to kFlagCount - 1.
std::int32_t& CMatchCriteria::Flag(int index) {
    std::int32_t* flags[kFlagCount] = {&m_bCheckMode,  &m_bByName,    &m_bBySize,
                                       &m_bByExt,      &m_bByAttr,    &m_bByCreated,
                                       &m_bByAccessed, &m_bByWritten, &m_bByPath,
                                       &m_bByContent,  &m_bByPicture};
    return *flags[index];
}

std::int32_t CMatchCriteria::Flag(int index) const {
    return const_cast<CMatchCriteria*>(this)->Flag(index);
}

void CMatchCriteria::Load(const CSettingsFile& file) {
    for (int i = 0; i < kFlagCount; ++i) {
        Flag(i) = file.GetProfileInt(kSection, kKeys[static_cast<std::size_t>(i)], 0);
    }
}

bool CMatchCriteria::Save(CSettingsFile& file) const {
    std::vector<CSettingsFile::Change> changes;
    for (int i = 0; i < kFlagCount; ++i) {
        changes.emplace_back(kKeys[static_cast<std::size_t>(i)], std::to_string(Flag(i)));
    }
    return file.WriteSection(kSection, changes);
}

// Flags are only switched on, and those before an unknown code stay on: "FN,XX" sets m_bByName,
// then returns false with "XX" in `bad`. "CM" counts as unknown.
bool CMatchCriteria::ParseCodes(std::string_view codes, std::string& bad) {
    while (!codes.empty()) {
        const auto comma = codes.find(',');
        const std::string_view code = codes.substr(0, comma);
        bool known = false;
        for (int i = 1; i < kFlagCount; ++i) {
            if (code == kKeys[static_cast<std::size_t>(i)]) {
                Flag(i) = 1;
                known = true;
            }
        }
        if (!known) {
            bad = std::string(code);
            return false;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        // After a trailing comma nothing is left, so "FN," is accepted, while ",FN" fails on an
        // empty code.
        codes.remove_prefix(comma + 1);
    }
    return true;
}

bool CMatchCriteria::AnyCriterion() const {
    for (int i = 1; i < kFlagCount; ++i) {
        if (Flag(i) != 0) {
            return true;
        }
    }
    return false;
}
