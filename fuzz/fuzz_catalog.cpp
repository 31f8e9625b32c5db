// The catalog reader on arbitrary bytes. Checks:
//  - what it accepts is a table whose columns have one length;
//  - round trip: saved again, the file gives back exactly its bytes (opening
//    and saving changes nothing, whatever form each count and text came in),
//    up to the bytes after the catalog, which the reader ignores; what is saved
//    reads back to the same table and saves to the same bytes;
//  - every text it made is a valid column element, every content and picture
//    fingerprint it kept is 16 bytes;
//  - on any bytes, the walk over the columns finds the same with a second
//    walker started anywhere as alone.
//
// VELMORA_FUZZ_ROUND_TRIP=0 leaves out the round-trip checks (the others stay),
// so that the search for memory faults can go on while a known difference is
// being mended.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/Archive.h"
#include "format/CatalogFile.h"
#include "format/Cp932Codec.h"
#include "format/FileInfo.h"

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

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_catalog: %s\n", what);
    std::abort();
}

}  // namespace

// The walk over the columns (for reading a piece at a time) with a second
// walker started at `from`: what it finds, or how it fails.
struct SWalk {
    std::size_t n = 0;
    std::vector<std::uint64_t> starts;
    std::uint64_t checks = 0;
    EArchiveStatus status = EArchiveStatus::Ok;
    bool operator==(const SWalk&) const = default;
};
SWalk walk(std::string_view input, std::optional<std::size_t> from) {
    SWalk w;
    CArchive ar = CArchive::ForLoading(input);
    std::optional<CArchive> ahead;
    if (from) {
        ahead = CArchive::ForLoading(input.substr(*from));
    }
    try {
        CFileInfo::WalkPieces(ar, 3, w.n, w.starts, w.checks, ahead ? &*ahead : nullptr);
        w.status = ar.Status();
    } catch (const std::bad_alloc&) {
        w.status = EArchiveStatus::ReadError;  // stands for "no memory"
    }
    if (w.status != EArchiveStatus::Ok) {
        w = SWalk{0, {}, 0, w.status};
    }
    return w;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // A second walker, wherever it starts (at the first count's mark from the
    // middle on, as for a large file, or anywhere), changes nothing found.
    if (size > 2) {
        const SWalk alone = walk(input, std::nullopt);
        const std::size_t mark = input.find(input.substr(0, 6), size / 2);
        for (const std::size_t from : {mark, std::size_t{data[size - 1]} % size, size / 3}) {
            if (from < size && !(walk(input, from) == alone)) {
                fail("a second walker changed what the walk found");
            }
        }
    }
    CFileInfo table;
    if (CCatalogFile::FromBytes(input, table) != ECatalogError::None) {
        return 0;
    }
    if (!table.IsConsistent()) {
        fail("the reader accepted columns of different lengths");
    }

    // Saved again, the bytes read come back, up to those after the catalog
    // (the nine columns, a fingerprint trailer and a picture block), which are
    // not kept. An
    // empty file is an empty catalog, which is saved with its nine counts.
    const std::string saved = CCatalogFile::ToBytes(table);
    if (roundTripChecked() && !input.empty() && input.substr(0, saved.size()) != saved) {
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
    // A record's drive is a number in its table's list of drives: the copy
    // takes the same list.
    CFileInfo copy;
    copy.m_drives = table.m_drives;
    std::string key;
    for (std::size_t i = 0; i < table.GetCount(); ++i) {
        for (const std::string_view print : {table.Fingerprint(i), table.Picture(i)}) {
            if (!print.empty() && print.size() != CFileInfo::kPictureBytes) {
                fail("a fingerprint of another length than 16 bytes");
            }
        }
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
