#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/StringColumn.h"
#include "io/RawBuffer.h"

class CArchive;

// The text fields of one record, in the catalog file's column order. Used where a
// whole record is handled at once (the command-line tool, tests); the tables
// themselves are column-wise.
struct SFileRecord {
    std::string name;
    std::string path;
    std::string size;
    std::string ext;
    std::string attr;
    std::string created;
    std::string accessed;
    std::string written;
    std::int32_t checked = 0;
    std::string fingerprint;  // the content fingerprint's 16 bytes; empty: none
    std::string picture;      // the picture fingerprint's 16 bytes; empty: none
    std::string sameFile;     // see CFileInfo::m_aSameFile; never stored
    // The record's drive: 1 + its index in the drives of the table it is
    // appended to or taken from (CFileInfo::m_drives); 0 when not known.
    std::uint32_t drive = 0;
    std::string pictureLookup{};  // see CFileInfo::m_aPictureLookup; never stored
    std::string pictureDetail{};  // the picture detail's 16 bytes; empty: none

    friend bool operator==(const SFileRecord&, const SFileRecord&) = default;
};

// A file system that records live on, as it was when a record was taken in
// (or last reached by an update): kept in the catalog file.
struct SDrive {
    // The file system's UUID as udev and blkid write it, or a network share's
    // source ("server:/export", "//server/share"); never empty.
    std::string id;
    std::string label;       // may be empty
    std::string type;        // "ext4", "vfat", "nfs4", ...
    std::string mountPoint;  // where it was mounted then

    friend bool operator==(const SDrive&, const SDrive&) = default;
};

// Where one of a table's drives is now. Never stored: found from the mount
// table when a catalog is opened and whenever drives come and go.
struct SDriveNow {
    bool looked = false;     // the mount table has been looked at for it
    bool connected = false;  // mounted now
    std::string mountPoint;  // where, when connected
};

// The check states of a table's records, one per record.
using CheckColumn = std::vector<std::int32_t, CLargePageAllocator<std::int32_t>>;

// A table of file records held as parallel columns: record i is element i of
// every column. The registered table of a catalog is one of these, and so is
// the pending table of the last drop.
class CFileInfo {
public:
    // Text columns in the catalog file's order; the check column follows them.
    enum Column : int {
        ColName = 0,
        ColPath,
        ColSize,
        ColExt,
        ColAttr,
        ColCreated,
        ColAccessed,
        ColWritten,
        TextColumnCount
    };

    CStringColumn m_aName;
    CStringColumn m_aPath;
    CStringColumn m_aSize;
    CStringColumn m_aExt;
    CStringColumn m_aAttr;
    CStringColumn m_aCreated;
    CStringColumn m_aAccessed;
    CStringColumn m_aWritten;
    CheckColumn m_aChecked;
    // Content fingerprints (CFingerprint), kept in the catalog file's optional
    // trailer. Element i is record i's, empty when none is known; the column
    // may be shorter than the table, and records past its end have none. It
    // stays empty, costing nothing, until a fingerprint is set.
    CStringColumn m_aFingerprint;
    // Picture fingerprints (SPictureHash::ToBytes, 16 bytes), kept in a block
    // of their own behind the nine columns and the fingerprint trailer; sparse
    // as the content fingerprints are.
    CStringColumn m_aPicture;
    // The pictures' detail (PictureDetail.h, 16 bytes), the second look at
    // two pictures whose fingerprints are near; kept in a block of its own
    // behind the drive block, sparse. Set with a picture fingerprint, and
    // dropped whenever the fingerprint is set again without it.
    CStringColumn m_aPictureDetail;
    // For records without a fingerprint: a key naming one file in one state
    // (the registered record's path, size and write time), which a content
    // check gives a new path and the registered record of that very file when
    // no other file has their size (or their first and last bytes), instead of
    // reading it for a fingerprint nothing else could share. Equal keys stand
    // for equal content. Longer than a fingerprint, so the two never meet;
    // kept in memory only (never stored, emptied by loading and by an
    // update); sparse like the fingerprints.
    CStringColumn m_aSameFile;
    // Per record, 1 + the index of its drive in m_drives; 0 (or past the
    // column's end) when its drive is not known. Sparse like the fingerprints,
    // kept in the drive block behind the picture block.
    std::vector<std::uint32_t> m_aDrive;
    // The drives the records name, in the order they were first met. Two
    // entries may share an id when a drive was met at two mount points: each
    // entry's mount point is the one its records' paths start with.
    std::vector<SDrive> m_drives;
    // Parallel to m_drives once a locator has looked (CDriveLocator); shorter
    // (nothing known yet) before. Never stored.
    std::vector<SDriveNow> m_drivesNow;
    // For new pictures, read from disk in this session: what the picture is
    // looked up with (SPictureLookup::ToBytes: its fingerprint turned and
    // mirrored, and which bits of each are weak), which the 16 bytes kept
    // cannot tell. Kept in memory only, like m_aSameFile.
    CStringColumn m_aPictureLookup;
    // Bit c set: column c's count came in the six-byte form though it is below
    // 0xFFFF (bit 8 for the check states), and is written back so.
    std::uint16_t m_longCounts = 0;
    // The file had a fingerprint trailer: it is written back even when it
    // holds no fingerprint.
    bool m_bFingerprintTrailer = false;
    // The file had a picture block: it is written back even when it holds no
    // picture fingerprint.
    bool m_bPictureTrailer = false;
    // The file had a drive block: it is written back even when no record
    // names a drive.
    bool m_bDriveTrailer = false;
    // The file had a picture detail block: it is written back even when no
    // record has a detail.
    bool m_bDetailTrailer = false;

    // The fingerprint trailer: "VLFC", a 16-bit version (1), a 32-bit record
    // count, then per record a state byte (0 none, 1 known) and 16 bytes (the
    // fingerprint, or zeros), all little-endian, in table order.
    static constexpr char kTrailerTag[4] = {'V', 'L', 'F', 'C'};
    static constexpr std::uint16_t kTrailerVersion = 1;
    static constexpr std::size_t kFingerprintBytes = 16;  // an XXH3-128 digest
    // The picture block, behind the fingerprint trailer when there is one,
    // else right behind the nine columns: "VLPI", a 16-bit version (1), a
    // 32-bit record count, then per record a state byte (0 none, 1 known) and
    // the picture fingerprint's 16 bytes (or zeros).
    static constexpr char kPictureTag[4] = {'V', 'L', 'P', 'I'};
    static constexpr std::uint16_t kPictureVersion = 1;
    static constexpr std::size_t kPictureBytes = 16;
    // The drive block, behind the picture block (or what comes before it):
    // "VLDV", a 16-bit version (1), a 32-bit record count, a 32-bit drive
    // count, per drive its id, label, type and mount point (each a 16-bit
    // length and that many bytes, UTF-8 as the system gives them), then per
    // record a 32-bit drive number (0 none, k the k-th drive).
    static constexpr char kDriveTag[4] = {'V', 'L', 'D', 'V'};
    static constexpr std::uint16_t kDriveVersion = 1;
    // The picture detail block, behind the drive block (or what comes before
    // it): "VLPD", a 16-bit version (1), a 32-bit record count, then per
    // record a state byte (0 none, 1 known) and the detail's 16 bytes (or
    // zeros). A reader that does not know it ignores it.
    static constexpr char kDetailTag[4] = {'V', 'L', 'P', 'D'};
    static constexpr std::uint16_t kDetailVersion = 1;
    // Bounds a drive block must keep to be read (a stranger's file asks for
    // no more than this).
    static constexpr std::size_t kMaxDrives = 65535;
    static constexpr std::size_t kMaxDriveText = 4096;

    // Text column `column` (ColName .. ColWritten); any other number gives the
    // write times.
    [[nodiscard]] CStringColumn& text(int column) {
        return this->*kTextColumns[static_cast<unsigned>(column) < TextColumnCount ? column
                                                                                   : ColWritten];
    }
    [[nodiscard]] const CStringColumn& text(int column) const {
        return this->*kTextColumns[static_cast<unsigned>(column) < TextColumnCount ? column
                                                                                   : ColWritten];
    }

    // Number of records (the length of the path column).
    [[nodiscard]] std::size_t GetCount() const { return m_aPath.size(); }
    // The record a row number (1-based, as the lists show it) names; nothing
    // when it names none.
    [[nodiscard]] std::optional<std::size_t> RecordOfNumber(int number) const {
        if (number < 1 || static_cast<std::size_t>(number) > GetCount()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(number - 1);
    }
    static constexpr CStringColumn CFileInfo::* kTextColumns[TextColumnCount] = {
        &CFileInfo::m_aName,    &CFileInfo::m_aPath,    &CFileInfo::m_aSize,
        &CFileInfo::m_aExt,     &CFileInfo::m_aAttr,    &CFileInfo::m_aCreated,
        &CFileInfo::m_aAccessed, &CFileInfo::m_aWritten};

    // The column number that stands for the fingerprints where columns are
    // compared (they are no text column of the file).
    static constexpr int ColFingerprint = TextColumnCount;
    // The same for the picture fingerprints (compared by distance, not equality).
    static constexpr int ColPicture = TextColumnCount + 1;

    // Record i's fingerprint; empty when none is known.
    [[nodiscard]] std::string_view Fingerprint(std::size_t i) const {
        return i < m_aFingerprint.size() ? m_aFingerprint[i] : std::string_view();
    }
    // What a check by content compares of record i: its fingerprint, or else
    // its same-file key; empty when it has neither (it then matches nothing).
    [[nodiscard]] std::string_view ContentKey(std::size_t i) const {
        const std::string_view print = Fingerprint(i);
        return !print.empty() || i >= m_aSameFile.size() ? print : m_aSameFile[i];
    }
    void SetSameFile(std::size_t i, std::string_view key);
    // Sets record i's fingerprint (empty for none).
    void SetFingerprint(std::size_t i, std::string_view fingerprint);
    // True when some record has a fingerprint.
    [[nodiscard]] bool HasFingerprints() const;
    // Record i's picture fingerprint (16 bytes); empty when none is known.
    [[nodiscard]] std::string_view Picture(std::size_t i) const {
        return i < m_aPicture.size() ? m_aPicture[i] : std::string_view();
    }
    // Sets record i's picture fingerprint (empty for none), and drops its
    // detail, which was the old picture's.
    void SetPicture(std::size_t i, std::string_view picture);
    // Record i's picture detail (16 bytes); empty when none is known.
    [[nodiscard]] std::string_view PictureDetail(std::size_t i) const {
        return i < m_aPictureDetail.size() ? m_aPictureDetail[i] : std::string_view();
    }
    // Sets record i's picture detail (after its fingerprint).
    void SetPictureDetail(std::size_t i, std::string_view detail);
    // True when some record has a picture detail.
    [[nodiscard]] bool HasPictureDetails() const;
    // Record i's picture lookup (m_aPictureLookup); empty when none is known.
    [[nodiscard]] std::string_view PictureLookup(std::size_t i) const {
        return i < m_aPictureLookup.size() ? m_aPictureLookup[i] : std::string_view();
    }
    void SetPictureLookup(std::size_t i, std::string_view lookup);
    // Forgets every record's picture lookup: only new records are looked up,
    // and a lookup holds the picture's grid (about 4.6 KB), which a catalog
    // the records were added to need not keep.
    void DropPictureLookups() { m_aPictureLookup.clear(); }
    // True when some record has a picture fingerprint.
    [[nodiscard]] bool HasPictures() const;
    // Record i's drive number (1 + its index in m_drives); 0 when unknown.
    [[nodiscard]] std::uint32_t DriveNumber(std::size_t i) const {
        const std::uint32_t d = i < m_aDrive.size() ? m_aDrive[i] : 0;
        return d <= m_drives.size() ? d : 0;
    }
    // Record i's drive; null when unknown.
    [[nodiscard]] const SDrive* DriveOf(std::size_t i) const {
        const std::uint32_t d = DriveNumber(i);
        return d == 0 ? nullptr : &m_drives[d - 1];
    }
    // Where drive number d (1-based) is now; null when nobody has looked.
    [[nodiscard]] const SDriveNow* DriveNow(std::uint32_t d) const {
        return d == 0 || d > m_drivesNow.size() ? nullptr : &m_drivesNow[d - 1];
    }
    // The number of the drive entry with this id and mount point, added when
    // there is none (label and type then taken from `drive`, and updated in an
    // entry that has them different). 0 for a drive without an id.
    std::uint32_t AddDrive(const SDrive& drive);
    // Sets record i's drive number (0: unknown).
    void SetDrive(std::size_t i, std::uint32_t number);
    // True when some record names a drive.
    [[nodiscard]] bool HasDrives() const;
    // Whether record i lives on a known drive that is not connected now (a
    // locator has looked and not found it).
    [[nodiscard]] bool DriveAway(std::size_t i) const {
        const SDriveNow* now = DriveNow(DriveNumber(i));
        return now != nullptr && now->looked && !now->connected;
    }
    // Where record i's file is reached now: its path with the drive's mount
    // point at registration replaced by where the drive is mounted now, when
    // that is another place; else the path as stored.
    [[nodiscard]] std::string PlaceOf(std::size_t i) const;

    // One per-record column of the table: the member that holds it, the field
    // of SFileRecord that holds its value, and whether it is sparse (it may be
    // shorter than the table, records past its end holding the empty value,
    // and it grows only when a value that is not empty is set in it).
    template <auto Member, auto Field, bool Sparse>
    struct SColumn {
        static constexpr auto kMember = Member;
        static constexpr auto kField = Field;
        static constexpr bool kSparse = Sparse;
    };
    // Calls f(SColumn<...>{}) for every per-record column, in this order. Every
    // operation that builds a table from another or changes its records
    // (appending, gathering, removing, clearing, swapping, comparing, the
    // record struct) walks this list, so a column added to the table is added
    // here, once, and all of them carry it. FileInfo.cpp checks that no member
    // of the class is left out.
    template <typename F>
    static constexpr void ForEachColumn(F&& f) {
        f(SColumn<&CFileInfo::m_aName, &SFileRecord::name, false>{});
        f(SColumn<&CFileInfo::m_aPath, &SFileRecord::path, false>{});
        f(SColumn<&CFileInfo::m_aSize, &SFileRecord::size, false>{});
        f(SColumn<&CFileInfo::m_aExt, &SFileRecord::ext, false>{});
        f(SColumn<&CFileInfo::m_aAttr, &SFileRecord::attr, false>{});
        f(SColumn<&CFileInfo::m_aCreated, &SFileRecord::created, false>{});
        f(SColumn<&CFileInfo::m_aAccessed, &SFileRecord::accessed, false>{});
        f(SColumn<&CFileInfo::m_aWritten, &SFileRecord::written, false>{});
        f(SColumn<&CFileInfo::m_aChecked, &SFileRecord::checked, false>{});
        f(SColumn<&CFileInfo::m_aFingerprint, &SFileRecord::fingerprint, true>{});
        f(SColumn<&CFileInfo::m_aPicture, &SFileRecord::picture, true>{});
        f(SColumn<&CFileInfo::m_aPictureDetail, &SFileRecord::pictureDetail, true>{});
        f(SColumn<&CFileInfo::m_aSameFile, &SFileRecord::sameFile, true>{});
        f(SColumn<&CFileInfo::m_aDrive, &SFileRecord::drive, true>{});
        f(SColumn<&CFileInfo::m_aPictureLookup, &SFileRecord::pictureLookup, true>{});
    }

    // Record i's text in column c; for ColFingerprint its ContentKey, for
    // ColPicture its picture fingerprint.
    [[nodiscard]] std::string_view Field(int c, std::size_t i) const {
        return c == ColFingerprint ? ContentKey(i) : c == ColPicture ? Picture(i) : text(c)[i];
    }

    // True when every column has the table's length (a sparse one at most that).
    [[nodiscard]] bool IsConsistent() const;

    // Removes record i from every column; later records move down by one.
    void RemoveRecord(std::size_t i);
    // Removes the records at the given indices (in any order; repeats count
    // once), in one pass.
    void RemoveRecords(std::vector<std::size_t> indices);
    void RemoveAllRecords();

    void AppendRecord(const SFileRecord& record);
    // Appends record i of another table.
    void AppendRecord(const CFileInfo& from, std::size_t i);
    // Appends every record of another table, in its order.
    void AppendAll(const CFileInfo& from);
    // Appends the records of another table at the given indices (each less
    // than its count), in that order, column by column.
    void AppendRecords(const CFileInfo& from, const std::vector<std::size_t>& records);
    [[nodiscard]] SFileRecord GetRecord(std::size_t i) const;
    // Makes this table the records of `from` at `records` (which name each of
    // its records once), in that order, in two steps that move no text.
    // GatherReordered only reads `from` (others may read it meanwhile) and
    // leaves this table's text columns pointing into `from`'s texts: it must
    // not be read until AdoptTexts(from) has taken those texts over, which
    // leaves `from` empty. On failure between the two, RemoveAllRecords()
    // makes this table empty and whole again.
    void GatherReordered(const CFileInfo& from, const std::vector<std::size_t>& records);
    void AdoptTexts(CFileInfo& from);

    // The five columns a capture computes from disk: size, attributes and the
    // three times. Emptying them leaves the other four as they are.
    void EmptyComputedColumns();
    // Sets the five computed values of record i from record k of another table.
    void SetComputedValues(std::size_t i, const CFileInfo& from, std::size_t k);

    // Stores the nine columns into, or loads them from, the archive in the
    // catalog file layout, with the fingerprint trailer behind them when some
    // record has a fingerprint, and the picture block behind that when some
    // record has a picture fingerprint (a trailer or block that is not ours, or
    // does not fit the table, is ignored). Loading replaces each column it reaches; a failure
    // (columns of different lengths included) is left in the archive's status,
    // and the columns may then differ in length. Loading throws std::bad_alloc
    // when the records cannot fit in memory, a count that says so included.
    void Serialize(CArchive& ar);
    // The storing half of Serialize.
    void Store(CArchive& ar) const;
    // The same, with the text columns encoded on two threads when the table
    // has `twoWritersFrom` records or more (Store does that for large tables
    // where there are two processors). The bytes are the same either way.
    void Store(CArchive& ar, std::size_t twoWritersFrom) const;
    // The loading half, with the text columns converted on two threads when
    // the table has `twoReadersFrom` records or more (Serialize does that for
    // large tables where there are two processors). The outcome is the same
    // either way, failures included.
    void Load(CArchive& ar, std::size_t twoReadersFrom);

    // The most memory this process could be given: the machine's memory and
    // swap, or the process's address-space limit when that is lower.
    [[nodiscard]] static std::uint64_t MemoryCeiling();

    // For reading a catalog a piece of records at a time (CCatalogPieces):
    // steps over the text columns and the check states as Load reads them,
    // failing where Load fails (the archive's status tells), and keeps where
    // the texts of records 0, perPiece, 2 perPiece, ... start in each column,
    // and where its texts end, as the bytes left from there:
    // starts[c * (pieces + 1) + p]. `checks` gets the bytes left from the
    // first check state; n the record count.
    // `ahead`, when given, stands at a column count further on in the same
    // file, where a second walker starts on its own thread: its columns are
    // taken over when the walk meets it there exactly, and the walk goes on
    // alone otherwise, so a wrong guess costs time, never a wrong answer.
    static void WalkPieces(CArchive& ar, std::size_t perPiece, std::size_t& n,
                           std::vector<std::uint64_t>& starts, std::uint64_t& checks,
                           CArchive* ahead = nullptr);

    void swap(CFileInfo& other) noexcept;
    // Equal records in every column (a sparse column's missing values counting
    // as empty ones); how the counts were written does not count.
    friend bool operator==(const CFileInfo& a, const CFileInfo& b);

private:
    // Makes the drive numbers of records [from, GetCount()), appended from
    // `source`, name this table's entries for the same drives.
    void adoptDrives(const CFileInfo& source, std::size_t from);
    // Loads the eight text columns; returns their long-count bits.
    std::uint16_t loadTextColumns(CArchive& ar, std::size_t twoReadersFrom);
};
