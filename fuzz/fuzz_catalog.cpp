// The catalog reader on arbitrary bytes. Checks:
//  - what it accepts is a table whose columns have one length, and a catalog
//    saved from it is accepted too;
//  - round trip: saved again, a file written in the writer's own forms gives
//    back exactly its bytes (opening and saving changes nothing), up to the
//    bytes after the ninth column, which the reader ignores; and what is saved
//    reads back to the same table and saves to the same bytes.
// The reader takes more than the writer writes: counts and lengths in a longer
// form than needed, and texts in UTF-16 that code page 932 can spell. Such files
// are saved in the writer's forms, so their bytes are not compared with the
// input; the scan below, written from the file layout alone, tells the two
// kinds apart.
//
// VELMORA_FUZZ_ROUND_TRIP=0 leaves out the round-trip checks (the others stay),
// so that the search for memory faults can go on while a known difference is
// being mended.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/CatalogFile.h"
#include "catalog/Cp932Codec.h"
#include "catalog/FileInfo.h"

namespace {

bool roundTripChecked() {
    static const bool on = [] {
        const char* value = std::getenv("VELMORA_FUZZ_ROUND_TRIP");
        return value == nullptr || std::string_view(value) != "0";
    }();
    return on;
}

void printHex(const char* label, std::string_view bytes, std::size_t from) {
    std::fprintf(stderr, "  %s from byte %zu:", label, from);
    for (std::size_t i = from; i < bytes.size() && i < from + 32; ++i) {
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(bytes[i]));
    }
    std::fprintf(stderr, "\n");
}

// Reads the catalog layout the way the writer lays it out, without converting
// any text.
class CWriterFormScan {
public:
    explicit CWriterFormScan(std::string_view bytes) : m_bytes(bytes) {}

    // The length of the catalog part of the bytes when every count and length in
    // it has the shortest form and every UTF-16 text holds a character code page
    // 932 cannot spell; nothing when not, or when the bytes are no catalog.
    std::optional<std::size_t> CatalogLength() {
        std::uint64_t records = 0;
        for (int column = 0; column < CFileInfo::TextColumnCount; ++column) {
            std::uint64_t n = 0;
            if (!count(n) || (column > 0 && n != records)) {
                return std::nullopt;
            }
            records = n;
            for (std::uint64_t i = 0; i < n; ++i) {
                if (!text()) {
                    return std::nullopt;
                }
            }
        }
        std::uint64_t n = 0;
        if (!count(n) || n != records || !take(4 * n)) {
            return std::nullopt;
        }
        return m_at;
    }

private:
    bool take(std::uint64_t n) {
        if (m_bytes.size() - m_at < n) {
            return false;
        }
        m_at += static_cast<std::size_t>(n);
        return true;
    }
    std::uint64_t number(std::size_t bytes) const {
        std::uint64_t v = 0;
        for (std::size_t k = bytes; k-- > 0;) {
            v = v << 8 | static_cast<unsigned char>(m_bytes[m_at - bytes + k]);
        }
        return v;
    }
    bool count(std::uint64_t& n) {
        if (!take(2)) {
            return false;
        }
        n = number(2);
        if (n < 0xFFFF) {
            return true;
        }
        return take(4) && (n = number(4)) >= 0xFFFF;
    }
    // A length prefix in its shortest form; `utf16` when it follows the mark of
    // a UTF-16 text.
    bool length(std::uint64_t& n, bool& utf16) {
        if (!take(1)) {
            return false;
        }
        if ((n = number(1)) < 0xFF) {
            return true;
        }
        if (!take(2)) {
            return false;
        }
        n = number(2);
        if (n == 0xFFFE && !utf16) {
            utf16 = true;
            return length(n, utf16);
        }
        if (n < 0xFFFF) {
            return n >= 0xFF && n < 0xFFFE;
        }
        return take(4) && (n = number(4)) >= 0xFFFE && n < 0xFFFFFFFF;
    }
    bool text() {
        std::uint64_t n = 0;
        bool utf16 = false;
        if (!length(n, utf16)) {
            return false;
        }
        const std::size_t start = m_at;
        if (!take(utf16 ? 2 * n : n)) {
            return false;
        }
        if (!utf16) {
            return true;
        }
        // Whole surrogate pairs only: a lone one stands for a byte that was not
        // UTF-8, which may join its neighbours once read.
        bool unspellable = false;
        for (std::size_t k = start; k < m_at; k += 2) {
            const auto unit =
                static_cast<char32_t>(static_cast<unsigned char>(m_bytes[k]) |
                                      static_cast<unsigned char>(m_bytes[k + 1]) << 8);
            const bool high = unit >= 0xD800 && unit < 0xDC00;
            if (high && k + 2 < m_at) {
                const auto next = static_cast<unsigned char>(m_bytes[k + 3]);
                if (next >= 0xDC && next < 0xE0) {
                    unspellable = true;
                    k += 2;
                    continue;
                }
            }
            if (unit >= 0xD800 && unit < 0xE000) {
                return false;
            }
            unspellable =
                unspellable || (unit >= 0x80 && CCp932Codec::Instance().EncodeChar(unit) == 0);
        }
        return unspellable;
    }

    std::string_view m_bytes;
    std::size_t m_at = 0;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_catalog: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CFileInfo table;
    if (CCatalogFile::FromBytes(input, table) != ECatalogError::None) {
        return 0;
    }
    if (!table.IsConsistent()) {
        fail("the reader accepted columns of different lengths");
    }

    const std::string saved = CCatalogFile::ToBytes(table);
    const auto catalogLength = CWriterFormScan(input).CatalogLength();
    if (roundTripChecked() && catalogLength && input.substr(0, *catalogLength) != saved) {
        std::size_t at = 0;
        while (at < saved.size() && at < input.size() && saved[at] == input[at]) {
            ++at;
        }
        std::fprintf(stderr, "fuzz_catalog: opened and saved, the bytes differ at byte %zu\n", at);
        printHex("read ", input, at);
        printHex("saved", saved, at);
        fail("open-then-save changed the file");
    }

    CFileInfo back;
    if (CCatalogFile::FromBytes(saved, back) != ECatalogError::None) {
        fail("a saved catalog is refused");
    }
    if (roundTripChecked() && !(back == table)) {
        for (std::size_t i = 0; i < table.GetCount(); ++i) {
            for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
                if (table.text(c)[i] != back.text(c)[i]) {
                    std::fprintf(stderr, "fuzz_catalog: record %zu, column %d:\n", i, c);
                    printHex("read ", table.text(c)[i], 0);
                    printHex("again", back.text(c)[i], 0);
                }
            }
        }
        fail("a saved catalog reads back as another table");
    }
    if (roundTripChecked() && CCatalogFile::ToBytes(back) != saved) {
        fail("a saved catalog, opened and saved again, changed");
    }

    // Every text the reader made is a valid column element: copy the records one
    // by one and take the sort key of each text, as the list does.
    CFileInfo copy;
    std::string key;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        copy.AppendRecord(table.GetRecord(i));
        for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
            key.clear();
            CCp932Codec::Instance().SortKeyAppend(table.text(c)[i], key);
        }
    }
    if (!(copy == table)) {
        fail("copying the records one by one gives another table");
    }
    return 0;
}
