// velmora-cli: the catalog core from a terminal, for scripts and for people
// without a desktop.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/RecordCapture.h"
#include "cli/CliTexts.h"
#include "cli/TsvFormat.h"
#include "commands/Search.h"
#include "commands/UpdateCommand.h"
#include "commands/UserPrompts.h"
#include "drives/DriveLocator.h"
#include "drives/MountTable.h"
#include "document/VelmoraDoc.h"
#include "export/CatalogExport.h"
#include "format/CatalogFile.h"
#include "format/CatalogPieces.h"
#include "format/FileInfo.h"
#include "io/CatalogLock.h"
#include "io/OrderedPieces.h"
#include "io/RegularFile.h"
#include "matching/DropCopies.h"
#include "matching/DuplicateMatcher.h"
#include "matching/MatchLists.h"
#include "matching/OtherCatalogs.h"
#include "prints/ContentPrints.h"
#include "prints/PicturePrints.h"
#include "prints/RecordPrints.h"
#include "settings/MatchCriteria.h"
#include "texts/Messages.h"

namespace {

enum ExitCode { kOk = 0, kRefused = 1, kUsage = 2, kCatalog = 3, kInterrupted = 130 };

constexpr const char* kUsageText =
    "usage:\n"
    "  velmora-cli dump [--fingerprints] [--drives] [--format tsv|csv|json] CATALOG\n"
    "  velmora-cli make CATALOG < records.tsv\n"
    "  velmora-cli capture [-r] PATH...\n"
    "  velmora-cli check CATALOG [-r] [--by CODES] [--within] [--also OTHER.vlm]... PATH...\n"
    "  velmora-cli add CATALOG [-r] [--fingerprints [--no-thumbnails]] [--by CODES]\n"
    "                  [--check --mode all|unique|none [--mark] [--within]\n"
    "                   [--also OTHER.vlm]...] PATH...\n"
    "  velmora-cli fingerprint CATALOG [--all] [--pictures [--no-thumbnails]]\n"
    "  velmora-cli drives CATALOG\n"
    "  velmora-cli update CATALOG [--remove-missing]\n"
    "  velmora-cli search CATALOG [--or] [--name TEXT] [--relation le|eq|ge|none] [--size N]\n"
    "                     [--ext TEXT]\n"
    "\n"
    "CODES: comma-separated criteria: FN name, FS size, FT extension, FA attributes,\n"
    "       CT creation time, AT access time, WT write time, FP full path,\n"
    "       FC content (files of equal size are read and their fingerprints compared),\n"
    "       FI similar pictures (pictures are decoded and their picture fingerprints\n"
    "       compared; alike within 18 of 128 bits). The codes given must all\n"
    "       agree, except that FC and FI together mean the same content OR an\n"
    "       alike picture (and every other code given).\n"
    "-r, --recursive: a folder gives one record per regular file below it (folders\n"
    "whose name starts with \".\" skipped, links not followed), in path order, instead\n"
    "of one record of its own.\n"
    "add --fingerprints keeps the content fingerprint of every file taken in, so that\n"
    "checks by content work once the files are no longer there.\n"
    "fingerprint reads the fingerprints of the catalog's file records that lack one\n"
    "(all of them with --all) and whose files are there with the recorded size and\n"
    "write time; --pictures asks for picture fingerprints too where the catalog can\n"
    "keep them. It prints how many were read, missing, changed and unreadable; an\n"
    "interrupt (Ctrl+C) keeps those read so far, saves and exits with 130.\n"
    "A picture whose fingerprint add --fingerprints or fingerprint --pictures\n"
    "records also gets a 128-pixel thumbnail in the desktop's thumbnail cache\n"
    "($XDG_CACHE_HOME/thumbnails/normal), so that it can be shown once its drive\n"
    "is gone; --no-thumbnails writes none.\n"
    "search prints the numbers of the records found, one per line, in catalog order\n"
    "(AND of the asked tests by default; size N from 0 to 2147483647).\n"
    "Records are tab-separated lines: name, path, size, extension, attributes,\n"
    "creation, access and write time, check state; with --fingerprints a tenth field,\n"
    "the content fingerprint (XXH3-128, 32 hex digits) or nothing, and an eleventh,\n"
    "the picture fingerprint (32 hex digits) or nothing.\n"
    "Drives: every record taken in notes the file system it lives on (its UUID, or a\n"
    "network share's source, its label, type and mount point). drives prints one\n"
    "line per drive of a catalog: id, label, type, records, and where it is mounted\n"
    "now (empty when not connected). A record whose drive is mounted elsewhere now\n"
    "is read there. dump --drives adds a field with each record's drive id.\n"
    "check --within adds a fourth field: the numbers of the new files before this\n"
    "one that it matches (empty for the first of a group of copies); add --mode\n"
    "unique --within then adds only the first of each group. Without --within and\n"
    "with nothing registered, a check reads no file.\n"
    "check --also OTHER.vlm checks against further catalogs too (read, never\n"
    "written): their matches follow the catalog's own as OTHER.vlm:N, N the record\n"
    "number there; add --mode unique then adds only what none of them holds. One\n"
    "that cannot be read is named on standard error and left out.\n"
    "update re-reads every record whose drive is connected (sizes, times and the\n"
    "fingerprints of changed files) and prints what changed, what is missing and\n"
    "which drives were not connected; --remove-missing removes the missing ones,\n"
    "but never a record of a drive that is not connected, nor one of no known drive\n"
    "whose folder is gone or empty (a place where nothing may be mounted now).\n"
    "dump --format csv writes CSV for spreadsheets (UTF-8 with BOM, the list's column\n"
    "titles), --format json an array of objects; tsv (the default) the records.\n"
    "add, make and fingerprint take turns with any other program changing the same\n"
    "catalog: each waits up to 60 seconds (VELMORA_LOCK_WAIT, in seconds) for the\n"
    "one before it, and then exits with 3 saying the catalog is busy. A catalog that\n"
    "may not be written (read-only file or folder) is refused before any work.\n"
    "Exit status: 0 success, 1 some path refused, 2 wrong arguments or input,\n"
    "3 a catalog that cannot be read or written, or output that cannot be written,\n"
    "130 fingerprint interrupted (what was read is saved).\n";

int usage(const std::string& problem = {}) {
    if (!problem.empty()) {
        std::cerr << "velmora-cli: " << problem << "\n";
    }
    std::cerr << kUsageText;
    return kUsage;
}

// The first error met writing to standard output; 0 while there has been none.
int g_outputError = 0;

// Writes to standard output. False once a write has failed: what comes after
// is not even tried, and finishOutput reports the failure.
bool writeOut(std::string_view text) {
    if (g_outputError == 0 && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        g_outputError = errno != 0 ? errno : EIO;
    }
    return g_outputError == 0;
}

// Sends what standard output holds on its way, so that a message on standard
// error comes after the lines before it.
void flushOut() {
    if (g_outputError == 0 && std::fflush(stdout) != 0) {
        g_outputError = errno != 0 ? errno : EIO;
    }
}

// How every command that writes to standard output ends: the rest of the
// output is sent, and output that could not all be written (a full disk, a
// closed descriptor) is reported and gives status 3 whatever `status` was.
int finishOutput(int status) {
    flushOut();
    if (g_outputError == 0 && std::ferror(stdout) != 0) {
        g_outputError = EIO;
    }
    if (g_outputError != 0) {
        std::cerr << "velmora-cli: cannot write the output: " << std::strerror(g_outputError)
                  << "\n";
        return kCatalog;
    }
    return status;
}

int catalogError(ECatalogError error, const std::string& path, bool saving) {
    std::cerr << CCatalogFile::Message(error, path, saving) << "\n";
    return kCatalog;
}

// Every command that replaces a catalog first takes its writer lock, waiting
// for a writer before it (CCatalogLock::CommandWait), and then makes sure the
// catalog may be replaced at all, before any work whose end is to save: kOk,
// or kCatalog once the failure is reported. A catalog that is still busy after
// the wait is reported as busy; one that cannot be looked at is left to the
// reading or saving that follows, which says why.
int lockForWriting(const std::string& path, CCatalogLock& lock) {
    if (lock.Acquire(path, CCatalogLock::CommandWait()) == EWOULDBLOCK) {
        std::cerr << Msg::Format(Msg::Tr(Msg::kCatalogBusy), path) << "\n";
        return kCatalog;
    }
    if (const ECatalogError e = CCatalogFile::CheckWritable(path); e != ECatalogError::None) {
        return catalogError(e, path, true);
    }
    return kOk;
}

// `path` as a full path, the way the desktop is given paths by a drop: a
// relative one is taken from the current folder, and "." and ".." steps and
// repeated slashes are resolved in the text (as the shell's `cd` does), so
// that a record never holds a path that means another file once the catalog
// is opened elsewhere. Empty when the current folder cannot be found.
std::string fullPath(const std::string& path) {
    std::string whole;
    if (!path.starts_with('/')) {
        std::vector<char> buffer(4096);
        while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
            if (errno != ERANGE) {
                return {};
            }
            buffer.resize(buffer.size() * 2);
        }
        whole = buffer.data();
        whole += '/';
    }
    whole += path;
    const std::string full = CRegularFile::LexicalSteps(whole);
    return full.empty() ? std::string("/") : full;
}

// The mount table, read once per run.
const CMountTable& mountsNow() {
    static const CMountTable mounts = CMountTable::Read();
    return mounts;
}

// Reads a catalog and finds where its drives are now.
ECatalogError loadLocated(const std::string& path, CFileInfo& table) {
    const ECatalogError e = CCatalogFile::Load(path, table);
    if (e == ECatalogError::None) {
        CDriveLocator::Locate(table, mountsNow());
    }
    return e;
}

// Captures the paths into `pending`, a folder as the records of its files when
// `recursive`; reports each refused one (a folder some of whose files could
// not be read too: the others are used). True when all were accepted.
bool capturePaths(const std::vector<std::string>& paths, CFileInfo& pending, bool printRecords,
                  bool recursive) {
    CRecordCapture capture;
    capture.m_bFolderFiles = recursive;
    bool allAccepted = true;
    for (const std::string& path : paths) {
        const std::size_t before = pending.GetCount();
        const std::string full = fullPath(path);
        const int noFolder = errno;  // why the current folder could not be found
        const bool accepted = !full.empty() && capture.CapturePath(full, pending);
        if (printRecords) {
            for (std::size_t i = before; i < pending.GetCount(); ++i) {
                writeOut(Tsv::FormatRecord(pending, i));
            }
        }
        if (!accepted) {
            // The reason in the system's own words, as `ls` says it.
            const int why = full.empty() ? noFolder : capture.m_nError;
            flushOut();
            std::cerr << Msg::Tr(Msg::kError) << "\t" << path << "\t"
                      << std::strerror(why != 0 ? why : EIO) << "\n";
            allAccepted = false;
        }
    }
    CDriveLocator::Note(pending, 0, pending.GetCount(), mountsNow());
    return allAccepted;
}

bool isRecursiveOption(const std::string& arg) {
    return arg == "-r" || arg == "--recursive";
}

// The dump's lines are made in pieces of this many records, each written
// straight into a buffer that grows to hold it; a large catalog's pieces are
// made on two threads and written in order (see COrderedPieces).
constexpr std::size_t kDumpPiece = 4096;

struct SDumpPiece {
    CCatalogPieces::CRawPiece raw;  // the piece's bytes, when it is read a piece at a time
    CStringColumn scratch;          // and its texts that are not copied as they are
    // The lines; 2 MiB from the start, a large page (see LargePages).
    LargePageVector<char> buffer = LargePageVector<char>(std::size_t{2} << 20);
    std::size_t used = 0;
    bool failed = false;  // they could not be read
};

// Writes the lines of `records` records in `pieces` pieces in order;
// make(piece, p) writes piece p's lines into piece.buffer, from piece.used
// on, and says whether it could: when not, no line is written from there on,
// and false is returned.
template <typename Make>
bool writeLines(std::size_t pieces, std::size_t records, Make&& makeLines) {
    constexpr std::size_t kTwoThreadsFrom = 100000;
    const auto make = [&](SDumpPiece& piece, std::size_t p) {
        piece.used = 0;
        piece.failed = !makeLines(piece, p);
    };
    bool failed = false;  // written by the piece whose turn it is
    const auto write = [&](const SDumpPiece& piece) {
        if (piece.failed) {
            failed = true;
            return false;
        }
        return writeOut({piece.buffer.data(), piece.used});
    };
    if (records < kTwoThreadsFrom || std::thread::hardware_concurrency() < 2 ||
        !COrderedPieces::Run(pieces, [] { return SDumpPiece(); }, make, write)) {
        SDumpPiece piece;
        for (std::size_t p = 0; p < pieces; ++p) {
            make(piece, p);
            if (!write(piece)) {
                break;
            }
        }
    }
    return !failed;
}

// Records [from, to) of a table as lines at the end of piece.buffer.
void tableLines(const CFileInfo& table, std::size_t from, std::size_t to, bool fingerprints,
                bool drives, SDumpPiece& piece) {
    constexpr std::size_t kAhead = 16;
    const std::size_t extra = fingerprints ? 80 : 0;
    for (std::size_t i = from; i < to; ++i) {
        // The texts of the records ahead are asked into the cache while this
        // one is written.
        if (i + kAhead < to) {
            for (int c = 0; c < CFileInfo::TextColumnCount; ++c) {
                table.text(c).prefetch(i + kAhead);
            }
        }
        const SDrive* drive = drives ? table.DriveOf(i) : nullptr;
        const std::size_t room =
            Tsv::RecordRoom(table, i) + extra + (drives ? 2 : 0) + (drive ? 2 * drive->id.size() : 0);
        if (piece.buffer.size() - piece.used < room) {
            piece.buffer.resize(std::max(2 * piece.buffer.size(), piece.used + room));
        }
        piece.used = static_cast<std::size_t>(
            Tsv::WriteRecord(table, i, piece.buffer.data() + piece.used, fingerprints, drives) -
            piece.buffer.data());
    }
}

int cmdDump(const std::vector<std::string>& given) {
    std::vector<std::string> args;
    std::string format = "tsv";
    bool fingerprints = false;
    bool drives = false;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i] == "--fingerprints") {
            fingerprints = true;
        } else if (given[i] == "--drives") {
            drives = true;
        } else if (given[i] != "--format") {
            args.push_back(given[i]);
        } else if (++i == given.size() ||
                   (given[i] != "tsv" && given[i] != "csv" && given[i] != "json")) {
            return usage("--format takes tsv, csv or json");
        } else {
            format = given[i];
        }
    }
    if (args.size() != 1) {
        return usage("dump takes one catalog");
    }
    if (format == "tsv" && !fingerprints && !drives) {
        // The plain lines need no more than a piece of the records at a time.
        CCatalogPieces catalog;
        if (const ECatalogError e = catalog.Open(args[0], kDumpPiece); e != ECatalogError::None) {
            return catalogError(e, args[0], false);
        }
        const bool read = writeLines(
            catalog.PieceCount(), catalog.RecordCount(), [&](SDumpPiece& piece, std::size_t p) {
                return catalog.ReadRaw(p, piece.raw) &&
                       Tsv::WritePiece(piece.raw, piece.scratch, piece.buffer, piece.used);
            });
        if (!read) {
            // The file changed or failed while it was read again: the lines
            // so far are out, and the failure is said after them.
            flushOut();
            std::cerr << CCatalogFile::Message(ECatalogError::OpenFailed, args[0], false) << "\n";
            return kCatalog;
        }
        return finishOutput(kOk);
    }
    CFileInfo table;
    if (const ECatalogError e = CCatalogFile::Load(args[0], table); e != ECatalogError::None) {
        return catalogError(e, args[0], false);
    }
    if (format != "tsv") {
        (void)CCatalogExport::Write(table, CCatalogExport::TableOrder(table),
                                    format == "csv" ? EExportFormat::Csv : EExportFormat::Json,
                                    writeOut);
        return finishOutput(kOk);
    }
    const std::size_t n = table.GetCount();
    (void)writeLines((n + kDumpPiece - 1) / kDumpPiece, n, [&](SDumpPiece& piece, std::size_t p) {
        tableLines(table, p * kDumpPiece, std::min(n, (p + 1) * kDumpPiece), fingerprints, drives,
                   piece);
        return true;
    });
    return finishOutput(kOk);
}

int cmdMake(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return usage("make takes one catalog");
    }
    CFileInfo table;
    std::string line;
    SFileRecord record;
    std::string why;
    for (std::size_t number = 1; std::getline(std::cin, line); ++number) {
        if (!Tsv::ParseRecord(line, record, why)) {
            std::cerr << "velmora-cli: line " << number << ": " << why << "; nothing written\n";
            return kUsage;
        }
        table.AppendRecord(record);
    }
    CCatalogLock lock;
    if (const int status = lockForWriting(args[0], lock); status != kOk) {
        return status;
    }
    if (const ECatalogError e = CCatalogFile::Save(args[0], table); e != ECatalogError::None) {
        return catalogError(e, args[0], true);
    }
    return kOk;
}

int cmdCapture(const std::vector<std::string>& given) {
    // Anything else is a path, as it always was; "--" ends the options.
    bool recursive = false;
    std::vector<std::string> args;
    bool optionsDone = false;
    for (const std::string& a : given) {
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && isRecursiveOption(a)) {
            recursive = true;
        } else {
            args.push_back(a);
        }
    }
    if (args.empty()) {
        return usage("capture needs at least one path");
    }
    CFileInfo pending;
    const bool all = capturePaths(args, pending, true, recursive);
    return finishOutput(all ? kOk : kRefused);
}

struct MatchOptions {
    std::string catalog;
    CMatchCriteria criteria;
    bool check = false;
    std::string mode;
    bool mark = false;
    bool recursive = false;
    bool fingerprints = false;
    bool thumbnails = true;         // with fingerprints: pictures' thumbnails too
    bool within = false;            // copies among the new files too
    std::vector<std::string> also;  // further catalogs to check against
    std::vector<std::string> paths;
};

// Parses CATALOG, options and paths; `forAdd` allows --check, --mode and --mark.
bool parseMatchArgs(const std::vector<std::string>& args, bool forAdd, MatchOptions& opts,
                    std::string& problem) {
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!optionsDone && a == "--") {
            optionsDone = true;
        } else if (!optionsDone && a == "--by") {
            if (++i == args.size()) {
                problem = "--by needs a list of codes";
                return false;
            }
            std::string bad;
            if (!opts.criteria.ParseCodes(args[i], bad)) {
                problem = "unknown criterion \"" + bad + "\"";
                return false;
            }
        } else if (!optionsDone && isRecursiveOption(a)) {
            opts.recursive = true;
        } else if (!optionsDone && forAdd && a == "--fingerprints") {
            opts.fingerprints = true;
        } else if (!optionsDone && forAdd && a == "--no-thumbnails") {
            opts.thumbnails = false;
        } else if (!optionsDone && forAdd && a == "--check") {
            opts.check = true;
        } else if (!optionsDone && a == "--within") {
            opts.within = true;
        } else if (!optionsDone && a == "--also") {
            if (++i == args.size()) {
                problem = "--also needs a catalog";
                return false;
            }
            opts.also.push_back(args[i]);
        } else if (!optionsDone && forAdd && a == "--mark") {
            opts.mark = true;
        } else if (!optionsDone && forAdd && a == "--mode") {
            if (++i == args.size()) {
                problem = "--mode needs all, unique or none";
                return false;
            }
            opts.mode = args[i];
            if (opts.mode != "all" && opts.mode != "unique" && opts.mode != "none") {
                problem = "--mode must be all, unique or none";
                return false;
            }
        } else if (!optionsDone && a.size() > 1 && a[0] == '-') {
            problem = "unknown option " + a;
            return false;
        } else if (opts.catalog.empty()) {
            opts.catalog = a;
        } else {
            opts.paths.push_back(a);
        }
    }
    if (opts.catalog.empty()) {
        problem = "no catalog given";
        return false;
    }
    if (opts.paths.empty()) {
        problem = "no path given";
        return false;
    }
    if (opts.check && opts.mode.empty()) {
        problem = "--check needs --mode all, unique or none";
        return false;
    }
    if (!opts.check &&
        (!opts.mode.empty() || opts.mark || (forAdd && (!opts.also.empty() || opts.within)))) {
        problem = "--mode, --mark, --within and --also only go with --check";
        return false;
    }
    return true;
}

// Pictures that gave no picture fingerprint though they announce a picture
// format (damaged, or over a bound of the decoder), once per file on standard
// error (`add --fingerprints --check` may meet one twice); they change no status.
void reportUnreadablePictures(const std::vector<std::pair<std::string, std::string>>& pictures) {
    static std::set<std::string> named;
    for (const auto& [path, reason] : pictures) {
        if (named.insert(path).second) {
            std::cerr << "velmora-cli: unreadable picture: " << path << ": " << reason << "\n";
        }
    }
}

// With content or similar pictures among the criteria: the fingerprints the
// check needs, read from disk (those of registered records are kept in the
// catalog). Unless copies among the new files are asked for (`within`), the
// new files are read only for twins among the registered ones: with nothing
// registered, nothing is read.
void readFingerprints(CVelmoraDoc& doc, const CMatchCriteria& criteria, bool within) {
    if (criteria.m_bByContent != 0) {
        CContentPrints::Apply(doc.m_fileInfo,
                              CContentPrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr,
                                                      nullptr, nullptr, within));
    }
    if (criteria.m_bByPicture != 0 && (within || doc.m_fileInfo.GetCount() > 0)) {
        CPicturePrints::SStats stats;
        CPicturePrints::Apply(
            doc.m_fileInfo, CPicturePrints::Compute(doc.m_pending, doc.m_fileInfo, nullptr, &stats));
        reportUnreadablePictures(stats.unreadable);
    }
}

// The further catalogs named with --also, each matched against the new
// files; one that cannot be read is named on standard error and left out.
std::vector<SOtherCatalog> matchOthers(const MatchOptions& opts, CFileInfo& pending) {
    std::vector<SOtherCatalog> others;
    for (const std::string& path : opts.also) {
        others.push_back(COtherCatalogs::Match(path, pending, opts.criteria, mountsNow()));
        reportUnreadablePictures(others.back().unreadablePictures);
        if (others.back().error != ECatalogError::None) {
            flushOut();
            std::cerr << "velmora-cli: left out: "
                      << CCatalogFile::Message(others.back().error, path, false) << "\t" << path
                      << "\n";
        }
    }
    return others;
}

// The numbers of the new files before new file i that match it, as
// --within prints them: ascending, comma-separated.
template <typename Flush>
void appendEarlier(const CMatchLists& within, std::size_t i, std::string& out, Flush&& flushSome) {
    bool first = true;
    for (const std::size_t k : within.Of(i)) {
        if (k >= i) {
            break;
        }
        out += first ? "" : ",";
        out += std::to_string(k + 1);
        first = false;
        flushSome();
    }
}

int cmdCheck(const std::vector<std::string>& args) {
    MatchOptions opts;
    std::string problem;
    if (!parseMatchArgs(args, false, opts, problem)) {
        return usage(problem);
    }
    CVelmoraDoc doc;
    if (const ECatalogError e = loadLocated(opts.catalog, doc.m_fileInfo);
        e != ECatalogError::None) {
        return catalogError(e, opts.catalog, false);
    }
    const bool all = capturePaths(opts.paths, doc.m_pending, false, opts.recursive);
    readFingerprints(doc, opts.criteria, opts.within);
    const std::vector<SOtherCatalog> others = matchOthers(opts, doc.m_pending);
    // With --within, the new files' matches among themselves, kept as the
    // join gives them (equal keys share one list).
    const CMatchLists within = opts.within
                                   ? CMatchLists::Find(doc.m_pending, doc.m_pending, opts.criteria)
                                   : CMatchLists();
    // Each path's line is written as soon as it is made: with no criterion on,
    // every path matches every record, far more than memory could hold at once.
    std::string out;
    const auto flushSome = [&] {
        if (out.size() > (1 << 20)) {
            writeOut(out);
            out.clear();
        }
    };
    CDuplicateMatcher::ForEachMatches(doc.m_pending, doc.m_fileInfo, opts.criteria,
                                      [&](std::size_t i, const std::vector<std::size_t>& matches) {
                                          out += std::to_string(i + 1) + "\t" +
                                                 Tsv::Escape(doc.m_pending.m_aName[i]) + "\t";
                                          bool first = true;
                                          for (const std::size_t j : matches) {
                                              out += first ? "" : ",";
                                              out += std::to_string(j + 1);
                                              first = false;
                                              flushSome();
                                          }
                                          for (const SOtherCatalog& other : others) {
                                              for (const std::size_t t : other.TwinsOf(i)) {
                                                  out += first ? "" : ",";
                                                  out += Tsv::Escape(other.path) + ":" +
                                                         std::to_string(other.numbers[t] + 1);
                                                  first = false;
                                                  flushSome();
                                              }
                                          }
                                          if (opts.within) {
                                              out += '\t';
                                              appendEarlier(within, i, out, flushSome);
                                          }
                                          out += '\n';
                                      });
    writeOut(out);
    return finishOutput(all ? kOk : kRefused);
}

int cmdAdd(const std::vector<std::string>& args) {
    MatchOptions opts;
    std::string problem;
    if (!parseMatchArgs(args, true, opts, problem)) {
        return usage(problem);
    }
    CCatalogLock lock;
    if (const int status = lockForWriting(opts.catalog, lock); status != kOk) {
        return status;
    }
    CVelmoraDoc doc;
    const ECatalogError loaded = loadLocated(opts.catalog, doc.m_fileInfo);
    if (loaded != ECatalogError::None && loaded != ECatalogError::NotFound) {
        return catalogError(loaded, opts.catalog, false);
    }
    const bool all = capturePaths(opts.paths, doc.m_pending, false, opts.recursive);
    const std::size_t captured = doc.m_pending.GetCount();
    if (opts.fingerprints) {
        // Before any check: the check then reads only registered records' files.
        CRecordPrints::SCounts counts;
        (void)CRecordPrints::FillAll(
            doc.m_pending, CRecordPrints::SKinds{.pictures = true, .thumbnails = opts.thumbnails},
            nullptr, nullptr, &counts);
        reportUnreadablePictures(counts.unreadablePictures);
    }
    std::size_t added = 0;
    std::size_t ticked = 0;
    if (!opts.check && loaded == ECatalogError::NotFound) {
        // A new catalog is the new records as they are: no copy of them.
        added = doc.m_pending.GetCount();
        doc.m_fileInfo.swap(doc.m_pending);
    } else if (!opts.check) {
        added = CDuplicateMatcher::AddAll(doc);
    } else {
        readFingerprints(doc, opts.criteria, opts.within);
        if (opts.mark) {
            ticked = CDuplicateMatcher::MarkRegisteredDuplicates(doc, opts.criteria);
        }
        if (opts.mode == "all") {
            added = CDuplicateMatcher::AddAll(doc);
        } else if (opts.mode == "unique") {
            const std::vector<SOtherCatalog> others = matchOthers(opts, doc.m_pending);
            std::vector<std::int32_t> held =
                COtherCatalogs::HeldFlags(others, doc.m_pending.GetCount());
            if (opts.within) {
                // Only the first of each group of copies among the new files.
                const std::vector<std::int32_t> copies =
                    CDropCopies::Find(doc.m_pending, opts.criteria).CopyFlags();
                for (std::size_t i = 0; i < held.size(); ++i) {
                    held[i] = held[i] != 0 || copies[i] != 0 ? 1 : 0;
                }
            }
            added = CDuplicateMatcher::AddUnique(doc, opts.criteria, &held);
        }
    }
    if (const ECatalogError e = CCatalogFile::Save(opts.catalog, doc.m_fileInfo);
        e != ECatalogError::None) {
        return catalogError(e, opts.catalog, true);
    }
    const std::size_t skipped = captured - added;
    writeOut("added " + std::to_string(added) + ", skipped " + std::to_string(skipped) +
             ", ticked " + std::to_string(ticked) + "\n");
    return finishOutput(all ? kOk : kRefused);
}

// Set by SIGINT and SIGTERM while `fingerprint` runs: the reading stops and
// what was read is saved.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int /*signal*/) {
    g_interrupted.store(true, std::memory_order_relaxed);
}

// Progress on standard error, at most ten times a second, while the reading
// runs on another thread.
void showProgress(const CRecordPrints::SProgress& progress, bool last) {
    char line[128];
    std::snprintf(line, sizeof line, "\r%zu / %zu files, %llu MB",
                  progress.filesDone.load(std::memory_order_relaxed),
                  progress.filesToDo.load(std::memory_order_relaxed),
                  static_cast<unsigned long long>(
                      progress.bytesRead.load(std::memory_order_relaxed) >> 20));
    std::fputs(line, stderr);
    if (last) {
        std::fputs("\n", stderr);
    }
    std::fflush(stderr);
}

// What `fingerprint` was asked: its catalog, --all and --pictures.
struct SFingerprintOptions {
    std::string catalog;
    bool all = false;
    CRecordPrints::SKinds kinds{.pictures = false, .thumbnails = true};
};

// Parses fingerprint's arguments; kOk, or the usage status once reported.
int parseFingerprintArgs(const std::vector<std::string>& args, SFingerprintOptions& opts) {
    for (const std::string& a : args) {
        if (a == "--all") {
            opts.all = true;
        } else if (a == "--pictures") {
            opts.kinds.pictures = true;
        } else if (a == "--no-thumbnails") {
            opts.kinds.thumbnails = false;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else if (opts.catalog.empty()) {
            opts.catalog = a;
        } else {
            return usage("fingerprint takes one catalog");
        }
    }
    return opts.catalog.empty() ? usage("no catalog given") : kOk;
}

// While it lives, SIGINT and SIGTERM set g_interrupted instead of ending the
// process: the reading stops between blocks (and a picture's decode within a
// fraction of a second), and the catalog is saved with what was read.
class CInterruptsStopReading {
public:
    CInterruptsStopReading() {
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~CInterruptsStopReading() {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    CInterruptsStopReading(const CInterruptsStopReading&) = delete;
    CInterruptsStopReading& operator=(const CInterruptsStopReading&) = delete;

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// Reads the fingerprints of `records`, showing the progress on standard
// error while that is a terminal (the reading then runs on another thread).
std::vector<CRecordPrints::SFound> readWithProgress(const CFileInfo& table,
                                                    const std::vector<std::size_t>& records,
                                                    CRecordPrints::SKinds kinds,
                                                    CRecordPrints::SCounts& counts) {
    CRecordPrints::SProgress progress;
    std::vector<CRecordPrints::SFound> found;
    const auto read = [&] {
        found = CRecordPrints::ReadRecords(table, records, true, kinds, counts, &g_interrupted,
                                           &progress);
    };
    if (::isatty(STDERR_FILENO) == 0) {
        read();
        return found;
    }
    std::atomic<bool> done{false};
    std::thread reader([&] {
        read();
        done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
        showProgress(progress, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reader.join();
    showProgress(progress, true);
    return found;
}

int cmdFingerprint(const std::vector<std::string>& args) {
    SFingerprintOptions opts;
    if (const int status = parseFingerprintArgs(args, opts); status != kOk) {
        return status;
    }
    // Held while the files are read, which may take long: a second writer
    // waits, and the window says the catalog is busy.
    CCatalogLock lock;
    if (const int status = lockForWriting(opts.catalog, lock); status != kOk) {
        return status;
    }
    CFileInfo table;
    if (const ECatalogError e = loadLocated(opts.catalog, table); e != ECatalogError::None) {
        return catalogError(e, opts.catalog, false);
    }
    const std::vector<std::size_t> records =
        CRecordPrints::RecordsToFill(table, opts.all, opts.kinds.pictures);
    CRecordPrints::SCounts counts;
    int status = kOk;
    {
        // An interrupt keeps what was read: it is saved in one atomic
        // replacement, as at the end.
        const CInterruptsStopReading interrupts;
        const std::vector<CRecordPrints::SFound> found =
            readWithProgress(table, records, opts.kinds, counts);
        CRecordPrints::Apply(table, found);
        // An older catalog learns the drives of the files read.
        std::vector<std::size_t> reached;
        for (const CRecordPrints::SFound& f : found) {
            reached.push_back(f.record);
        }
        CDriveLocator::NoteUnknown(table, reached, mountsNow());
        status = counts.cancelled ? kInterrupted : kOk;
        if (!found.empty()) {
            if (const ECatalogError e = CCatalogFile::Save(opts.catalog, table);
                e != ECatalogError::None) {
                status = catalogError(e, opts.catalog, true);
            }
        }
    }
    writeOut("read " + std::to_string(counts.read) + ", missing " +
             std::to_string(counts.missing) + ", changed " + std::to_string(counts.changed) +
             ", unreadable " + std::to_string(counts.unreadable) + "\n");
    reportUnreadablePictures(counts.unreadablePictures);
    if (counts.cancelled) {
        flushOut();
        std::cerr << "velmora-cli: interrupted; the fingerprints read so far are saved\n";
    }
    return finishOutput(status);
}

int cmdDrives(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0].size() > 1 && args[0][0] == '-')) {
        return usage("drives takes one catalog");
    }
    CFileInfo table;
    if (const ECatalogError e = loadLocated(args[0], table); e != ECatalogError::None) {
        return catalogError(e, args[0], false);
    }
    std::string out;
    for (const CDriveLocator::SSummary& s : CDriveLocator::Summarize(table)) {
        out += Tsv::Escape(s.drive.id) + "\t" + Tsv::Escape(s.drive.label) + "\t" +
               Tsv::Escape(s.drive.type) + "\t" + std::to_string(s.records) + "\t" +
               (s.connected ? Tsv::Escape(s.mountPoint) : std::string()) + "\n";
    }
    writeOut(out);
    return finishOutput(kOk);
}

// The update's prompts: nothing is asked of a terminal; a missing file's
// record stays (update decides about removals itself).
class CQuietPrompts : public CUserPrompts {
public:
    void Message(const std::string&) override {}
    bool YesNo(const std::string&) override { return false; }
    EAnswer YesNoCancel(const std::string&, EAnswer) override { return EAnswer::Cancel; }
    bool AskDeleteOptions(SDeleteOptions&) override { return false; }
};

// Whether a missing record of no known drive may be removed: its folder is
// there and holds something, so the place is not an empty mount point (or a
// path under one) whose drive is away.
bool placeIsThere(const std::string& path) {
    const std::string folder = path.substr(0, path.rfind('/'));
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

int cmdUpdate(const std::vector<std::string>& args) {
    std::string catalog;
    bool removeMissing = false;
    for (const std::string& a : args) {
        if (a == "--remove-missing") {
            removeMissing = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage("unknown option " + a);
        } else if (catalog.empty()) {
            catalog = a;
        } else {
            return usage("update takes one catalog");
        }
    }
    if (catalog.empty()) {
        return usage("no catalog given");
    }
    CCatalogLock lock;
    if (const int status = lockForWriting(catalog, lock); status != kOk) {
        return status;
    }
    CVelmoraDoc doc;
    if (const ECatalogError e = loadLocated(catalog, doc.m_fileInfo); e != ECatalogError::None) {
        return catalogError(e, catalog, false);
    }
    // The undo file of a run of the command line is of no use: it goes to a
    // folder of its own that is removed at the end.
    char scratch[] = "/tmp/velmora-update-XXXXXX";
    if (::mkdtemp(scratch) != nullptr) {
        doc.m_strWorkDir = scratch;
    }
    std::vector<int> numbers(doc.m_fileInfo.GetCount());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        numbers[i] = static_cast<int>(i + 1);
    }
    CQuietPrompts prompts;
    const CUpdateCommand::SResult result =
        CUpdateCommand::Run(doc, numbers, prompts, &mountsNow());
    if (doc.m_strWorkDir == scratch) {
        ::unlink(doc.GetUndoFilePath().c_str());
        ::rmdir(scratch);
    }
    CFileInfo& table = doc.m_fileInfo;
    std::string out;
    for (const std::size_t i : result.changed) {
        out += "changed\t" + std::to_string(i + 1) + "\t" + Tsv::Escape(table.m_aPath[i]) + "\n";
    }
    std::vector<std::size_t> removed;
    for (const std::size_t i : result.missing) {
        const bool remove = removeMissing && (table.DriveOf(i) != nullptr ||
                                              placeIsThere(table.m_aPath.str(i)));
        out += std::string(remove ? "removed" : "missing") + "\t" + std::to_string(i + 1) +
               "\t" + Tsv::Escape(table.m_aPath[i]) + "\n";
        if (remove) {
            removed.push_back(i);
        }
    }
    for (const CDriveLocator::SSummary& s : CDriveLocator::Summarize(table)) {
        if (s.looked && !s.connected) {
            out += "not connected\t" + Tsv::Escape(s.drive.id) + "\t" +
                   Tsv::Escape(s.drive.label) + "\t" + std::to_string(s.records) + "\n";
        }
    }
    table.RemoveRecords(std::move(removed));
    if (const ECatalogError e = CCatalogFile::Save(catalog, table); e != ECatalogError::None) {
        return catalogError(e, catalog, true);
    }
    writeOut(out);
    return finishOutput(kOk);
}

int cmdSearch(const std::vector<std::string>& args) {
    if (args.empty()) {
        return usage("search needs a catalog");
    }
    SSearchQuery query;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--or") {
            query.m_nAndOr = 1;
            continue;
        }
        if (i + 1 >= args.size()) {
            return usage(a == "--name" || a == "--relation" || a == "--size" || a == "--ext"
                             ? a + " needs a value"
                             : "unknown option " + a);
        }
        const std::string& value = args[++i];
        if (a == "--name") {
            query.m_strSearchName = value;
        } else if (a == "--ext") {
            query.m_strSearchExt = value;
        } else if (a == "--relation") {
            static const char* const kRelations[] = {"le", "eq", "ge", "none"};
            query.m_nSizeRelation = -1;
            for (int r = 0; r < 4; ++r) {
                if (value == kRelations[r]) {
                    query.m_nSizeRelation = r;
                }
            }
            if (query.m_nSizeRelation < 0) {
                return usage("--relation takes le, eq, ge or none");
            }
        } else if (a == "--size") {
            // A whole number from 0 to 2147483647, digits only.
            std::uint64_t n = 0;
            bool ok = !value.empty() && value.size() <= 10;
            for (const char c : value) {
                ok = ok && c >= '0' && c <= '9';
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (!ok || n > 2147483647U) {
                return usage(std::string(Msg::Tr(Msg::kNotAnInteger)) + " (--size " + value + ")");
            }
            query.m_nSearchSize = static_cast<std::int32_t>(n);
        } else {
            return usage("unknown option " + a);
        }
    }
    CFileInfo table;
    if (const ECatalogError e = CCatalogFile::Load(args[0], table); e != ECatalogError::None) {
        return catalogError(e, args[0], false);
    }
    const std::vector<std::int32_t> hits = CSearch::FindHits(table, query);
    std::string out;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        if (hits[i] != 0) {
            out += std::to_string(i + 1);
            out += '\n';
        }
    }
    writeOut(out);
    return finishOutput(kOk);
}

}  // namespace

int main(int argc, char** argv) {
    // The system's texts for errors in the user's language, as other tools give them.
    std::setlocale(LC_MESSAGES, "");
    // Its own messages in the language the locale chooses (--help is English
    // in every language; what scripts read never changes with the language).
    CliTexts::Install();
    if (argc < 2) {
        return usage();
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "-h" || command == "--help" || command == "help") {
        writeOut(kUsageText);
        return finishOutput(kOk);
    }
    try {
        if (command == "dump")
            return cmdDump(args);
        if (command == "make")
            return cmdMake(args);
        if (command == "capture")
            return cmdCapture(args);
        if (command == "check")
            return cmdCheck(args);
        if (command == "add")
            return cmdAdd(args);
        if (command == "search")
            return cmdSearch(args);
        if (command == "fingerprint")
            return cmdFingerprint(args);
        if (command == "drives")
            return cmdDrives(args);
        if (command == "update")
            return cmdUpdate(args);
    } catch (const std::bad_alloc&) {
        std::cerr << Msg::Tr(Msg::kOutOfMemory) << "\n";
        return kCatalog;
    }
    return usage("unknown command " + command);
}
