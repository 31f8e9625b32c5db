#include "catalog/VelmoraDoc.h"

bool CVelmoraDoc::OnNewDocument() {
    m_bModified = false;
    m_strPathName.clear();
    m_fileInfo.RemoveAllRecords();
    return true;
}

ECatalogError CVelmoraDoc::OnOpenDocument(const std::string& path) {
    CFileInfo table;
    const ECatalogError loaded = CCatalogFile::Load(path, table);
    return FinishOpen(path, loaded, table);
}

ECatalogError CVelmoraDoc::FinishOpen(const std::string& path, ECatalogError loaded,
                                      CFileInfo& table) {
    // A file that is no catalog leaves the one shown as it was: it has not
    // been given up for a file that cannot take its place.
    if (loaded == ECatalogError::None) {
        m_fileInfo.swap(table);
        m_strPathName = path;
        m_bModified = false;
    }
    return loaded;
}

ECatalogError CVelmoraDoc::OnSaveDocument(const std::string& path) {
    const ECatalogError error = CCatalogFile::Save(path, m_fileInfo);
    if (error == ECatalogError::None) {
        m_strPathName = path;
        m_bModified = false;
    }
    return error;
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
    const ECatalogError error = CCatalogFile::Load(GetUndoFilePath(), m_fileInfo);
    switch (error) {
        case ECatalogError::None:
            m_bUndoAvailable = 0;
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
    // UTF-8 never uses the byte of "/" inside a longer character, so a byte
    // search from the end is safe.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string CVelmoraDoc::GetPathExtension(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos && dot < slash) {
        return {};  // the dot belongs to a folder name
    }
    return std::string(path.substr(dot + 1));
}
