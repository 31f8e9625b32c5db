#include "document/VelmoraDoc.h"

#include "drives/DriveLocator.h"
#include "drives/MountTable.h"

#include <sys/stat.h>

#include "capture/PathNames.h"

bool CVelmoraDoc::OnNewDocument() {
    m_bModified = false;
    m_strPathName.clear();
    m_diskStamp = {};
    m_fileInfo.RemoveAllRecords();
    return true;
}

ECatalogError CVelmoraDoc::OnOpenDocument(const std::string& path) {
    CFileInfo table;
    SFileStamp stamp;
    const ECatalogError loaded = CCatalogFile::Load(path, table, &stamp);
    return FinishOpen(path, loaded, table, stamp);
}

ECatalogError CVelmoraDoc::FinishOpen(const std::string& path, ECatalogError loaded,
                                      CFileInfo& table, const SFileStamp& stamp) {
    // A file that is no catalog leaves the one shown as it was: it has not
    // been given up for a file that cannot take its place.
    if (loaded == ECatalogError::None) {
        // Which of its drives are connected now, and where.
        CDriveLocator::Locate(table, CMountTable::Read());
        m_fileInfo.swap(table);
        m_strPathName = path;
        m_diskStamp = stamp;
        m_bModified = false;
    }
    return loaded;
}

ECatalogError CVelmoraDoc::OnSaveDocument(const std::string& path) {
    const ECatalogError error = CCatalogFile::Save(path, m_fileInfo);
    if (error == ECatalogError::None) {
        m_strPathName = path;
        m_diskStamp = SFileStamp::Of(path);
        m_bModified = false;
    }
    return error;
}

bool CVelmoraDoc::ChangedOnDisk() const {
    if (m_strPathName.empty()) {
        return false;
    }
    const SFileStamp now = SFileStamp::Of(m_strPathName);
    return now.exists && !(now == m_diskStamp);
}

std::string CVelmoraDoc::GetTitle() const {
    return GetPathFileName(m_strPathName);
}

std::string CVelmoraDoc::GetUndoFilePath() const {
    return m_strWorkDir + "/" + std::string(kUndoFileName);
}

void CVelmoraDoc::SaveUndoSnapshot() {
    SaveUndoSnapshotOf(m_fileInfo);
}

void CVelmoraDoc::SaveUndoSnapshotOf(const CFileInfo& table) {
    const bool ok = CCatalogFile::SaveScratch(GetUndoFilePath(), table) == ECatalogError::None;
    m_bUndoAvailable = ok ? 1 : 0;
}

CVelmoraDoc::EUndoResult CVelmoraDoc::RestoreUndoSnapshot() {
    // The snapshot is never a link (saving it replaces one): a link at its
    // name was put there by someone else, and what it names is not restored.
    struct stat st {};
    if (::lstat(GetUndoFilePath().c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        m_bUndoAvailable = 0;
        return EUndoResult::Damaged;
    }
    const ECatalogError error = CCatalogFile::Load(GetUndoFilePath(), m_fileInfo);
    switch (error) {
        case ECatalogError::None:
            m_bUndoAvailable = 0;
            // Where the drives are now is no part of the snapshot.
            CDriveLocator::Locate(m_fileInfo, CMountTable::Read());
            return EUndoResult::Restored;
        case ECatalogError::NotFound:
            m_bUndoAvailable = 0;
            return EUndoResult::Missing;
        case ECatalogError::BadFormat:
        case ECatalogError::OpenFailed:
            // A damaged snapshot: the table stays whole and as it was.
            m_bUndoAvailable = 0;
            return EUndoResult::Damaged;
        default:
            return EUndoResult::CannotOpen;
    }
}

std::string CVelmoraDoc::GetPathFileName(std::string_view path) {
    return PathNames::FileName(path);
}

std::string CVelmoraDoc::GetPathExtension(std::string_view path) {
    return PathNames::Extension(path);
}
