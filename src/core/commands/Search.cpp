#include "commands/Search.h"

#include <string>
#include <string_view>

#include "format/Cp932Codec.h"
#include "format/FileInfo.h"

std::int64_t CSearch::SizeOf(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        if (c != ',') {
            digits += c;
        }
    }
    std::size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) {
        negative = digits[i] == '-';
        ++i;
    }
    std::uint64_t number = 0;
    for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i) {
        number = number * 10 + static_cast<std::uint64_t>(digits[i] - '0');
    }
    return negative ? -static_cast<std::int64_t>(number) : static_cast<std::int64_t>(number);
}

std::vector<std::int32_t> CSearch::FindHits(const CFileInfo& table, const SSearchQuery& query) {
    const std::size_t count = table.m_aName.size();
    std::vector<std::int32_t> hits(count, 0);
    const bool orMode = query.m_nAndOr == 1;
    const std::string_view name = query.m_strSearchName;
    const std::string_view ext = query.m_strSearchExt;
    const std::int64_t size = query.m_nSearchSize;
    const bool nameAscii = CCp932Codec::IsAscii(name);
    const CCp932Codec& codec = CCp932Codec::Instance();
    for (std::size_t i = 0; i < count; ++i) {
        // UTF-8 never starts a character inside another, so a byte match of a
        // whole text begins on a character boundary.
        const bool nameAsked = !name.empty();
        bool namePassed = nameAsked && table.m_aName[i].find(name) != std::string_view::npos;
        // A name that is not UTF-8 but code page 932 is found by the text the
        // list shows for it too. Its ASCII bytes are its decoded text's ASCII,
        // so only a query with other characters can find more there.
        if (nameAsked && !namePassed && !nameAscii && !CCp932Codec::IsUtf8(table.m_aName[i])) {
            namePassed = codec.Shown(table.m_aName[i]).find(name) != std::string::npos;
        }
        const bool extAsked = !ext.empty();
        const bool extPassed = extAsked && table.m_aExt[i] == ext;
        bool sizePassed = false;
        if (query.m_nSizeRelation >= 0 && query.m_nSizeRelation <= 2) {
            const std::int64_t value = SizeOf(table.m_aSize[i]);
            sizePassed = query.m_nSizeRelation == 0   ? value <= size
                         : query.m_nSizeRelation == 1 ? value == size
                                                      : value >= size;
        }
        bool hit;
        if (orMode) {
            hit = namePassed || extPassed || sizePassed;
        } else {
            const bool sizeAsked = query.m_nSizeRelation >= 0 && query.m_nSizeRelation <= 2;
            hit = (!nameAsked || namePassed) && (!extAsked || extPassed) &&
                  (!sizeAsked || sizePassed);
        }
        hits[i] = hit ? 1 : 0;
    }
    return hits;
}
