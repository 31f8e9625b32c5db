#include "app/VelmoraApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include "app/AboutDialog.h"
#include "app/CommandLineInfo.h"
#include "app/FileChooser.h"
#include "app/MainFrame.h"
#include "app/QtFileChooser.h"
#include "app/Translations.h"
#include "format/CatalogFile.h"
#include "io/CatalogLock.h"
#include "listview/CatalogModel.h"
#include "listview/VelmoraView.h"
#include "res/Resources.h"
#include "settings/StartupFolder.h"
#include "settings/UserFolders.h"
#include "shared/DialogUnits.h"
#include "shared/QtFileActions.h"
#include "shared/QtUserPrompts.h"
#include "texts/Messages.h"

CVelmoraApp::CVelmoraApp(CUserPrompts* prompts, CFileChooser* fileChooser,
                         CFileActions* fileActions)
    : m_pPrompts(prompts), m_pFileChooser(fileChooser), m_pFileActions(fileActions) {
    if (m_pPrompts == nullptr) {
        m_pOwnPrompts = std::make_unique<CQtUserPrompts>();
        m_pPrompts = m_pOwnPrompts.get();
    }
    if (m_pFileActions == nullptr) {
        m_pOwnFileActions = std::make_unique<CQtFileActions>();
        m_pFileActions = m_pOwnFileActions.get();
    }
    if (m_pFileChooser == nullptr) {
        m_pOwnFileChooser = std::make_unique<CQtFileChooser>();
        m_pFileChooser = m_pOwnFileChooser.get();
    }
}

CVelmoraApp::~CVelmoraApp() {
    ExitInstance();
    m_pTranslations.reset();
}

void CVelmoraApp::InitPlatform() {
    // The program's texts, and Qt's own (standard buttons, file dialogs), in
    // the language the locale chooses: English, or else Japanese.
    if (!m_pTranslations) {
        m_pTranslations = std::make_unique<CTranslations>(Language::FromEnvironment());
    }
    QApplication::setFont(CDialogUnits::DialogFont());
    QApplication::setWindowIcon(CResources::AppIcon());
}

bool CVelmoraApp::InitInstance(const std::vector<std::string>& args) {
    const CCommandLineInfo command = CCommandLineInfo::Parse(args);
    if (!command.ShowsWindow()) {
        return false;  // carried out by CCommandLineInfo::Run, without a window
    }
    // A catalog named on the command line is read on a second thread while the
    // window is being built, so that a large one opens in little more than the
    // time its reading takes. Nothing but that thread touches `table` until the join.
    // The start-up folder is read once: the current directory may change later
    // (a file dialog may move it), the settings and undo files stay.
    m_strStartupFolder = CStartupFolder::Resolve();
    const std::string path =
        command.m_strFileName.empty()
            ? std::string()
            : CStartupFolder::Absolute(m_strStartupFolder, command.m_strFileName);
    CFileInfo table;
    SFileStamp stamp;
    ECatalogError loaded = ECatalogError::None;
    std::jthread reader;
    if (!path.empty()) {
        reader = std::jthread([&] { loaded = CCatalogFile::Load(path, table, &stamp); });
    }

    InitPlatform();
    // The settings file and the undo file: in the user's folders, made private
    // when missing, or both in the start-up folder for portable use.
    const CUserFolders::SPlace place = CUserFolders::Resolve(m_strStartupFolder);
    if (!place.portable) {
        // A folder that cannot be made leaves its file unwritten, as a
        // read-only start-up folder would: nothing is reported.
        (void)CUserFolders::MakeFolders(place.settingsFolder);
        (void)CUserFolders::MakeFolders(place.undoFolder);
    }
    m_strUndoFolder = place.undoFolder;
    m_pSettings = std::make_unique<CSettingsFile>(place.settingsFile);
    m_recentFiles.ReadList(*m_pSettings);
    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    if (const auto count = path.empty() ? std::nullopt : CCatalogFile::PeekRecordCount(path);
        count && *count <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        // Lay the list's rows out while the records are still being read.
        m_pMainWnd->GetActiveView()->GetModel()->PrepareRows(static_cast<int>(*count));
    }

    if (path.empty()) {
        (void)m_doc.OnNewDocument();
        InitialUpdateFrame();
    } else {
        reader.join();
        if (FinishOpen(path, loaded, table, stamp) != EOpenResult::Opened) {
            // The message has been shown; no window stays.
            m_pMainWnd.reset();
            return false;
        }
    }

    m_pMainWnd->show();
    m_pMainWnd->UpdateCommandUI();
    return true;
}

void CVelmoraApp::ExitInstance() {
    m_pMainWnd.reset();
    if (m_pSettings) {
        (void)m_recentFiles.WriteList(*m_pSettings);
        m_pSettings.reset();
    }
}

void CVelmoraApp::InitialUpdateFrame() {
    if (!m_pMainWnd) {
        return;
    }
    m_pMainWnd->GetActiveView()->OnInitialUpdate();
    m_pMainWnd->OnUpdateFrameTitle();
    m_pMainWnd->UpdateCommandUI();
}

void CVelmoraApp::OnFileNew() {
    if (!SaveModified()) {
        return;
    }
    (void)m_doc.OnNewDocument();
    InitialUpdateFrame();
}

void CVelmoraApp::OnFileOpen() {
    const std::string path = m_pFileChooser->AskOpenPath();
    if (!path.empty()) {
        (void)OpenDocumentFile(path);
    }
}

CVelmoraApp::EOpenResult CVelmoraApp::OpenDocumentFile(const std::string& given) {
    const std::string path = CStartupFolder::Absolute(m_strStartupFolder, given);
    // The file is read whole first, into a table of its own: one that is no
    // catalog leaves the catalog shown as it was, its list too, and nothing
    // is asked. Only a good catalog brings the offer to save the one shown.
    CFileInfo table;
    SFileStamp read;
    ECatalogError loaded = CCatalogFile::Load(path, table, &read);
    if (loaded != ECatalogError::None) {
        return FinishOpen(path, loaded, table, read);
    }
    if (!SaveModified()) {
        return EOpenResult::Cancelled;
    }
    if (!(SFileStamp::Of(path) == read)) {
        // The file has been written since it was read (saving the catalog
        // shown wrote this very file): it is read again.
        table.RemoveAllRecords();
        loaded = CCatalogFile::Load(path, table, &read);
    }
    return FinishOpen(path, loaded, table, read);
}

CVelmoraApp::EOpenResult CVelmoraApp::FinishOpen(const std::string& path, ECatalogError loaded,
                                                 CFileInfo& table, const SFileStamp& stamp) {
    const ECatalogError error = m_doc.FinishOpen(path, loaded, table, stamp);
    if (error != ECatalogError::None) {
        // The catalog and its list stay as they were, order and selection too.
        m_pPrompts->Message(CCatalogFile::Message(error, path, false));
        return EOpenResult::Failed;
    }
    m_recentFiles.Add(path);
    if (m_pMainWnd) {
        m_pMainWnd->UpdateRecentFileMenu();
    }
    InitialUpdateFrame();
    return EOpenResult::Opened;
}

void CVelmoraApp::OnOpenRecentFile(int index) {
    const std::vector<std::string>& entries = m_recentFiles.Entries();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return;
    }
    const std::string path = entries[static_cast<std::size_t>(index)];
    if (OpenDocumentFile(path) == EOpenResult::Failed) {
        m_recentFiles.Remove(static_cast<std::size_t>(index));
        if (m_pMainWnd) {
            m_pMainWnd->UpdateRecentFileMenu();
        }
    }
}

bool CVelmoraApp::OnFileSave() {
    const std::string& path = m_doc.GetPathName();
    // A file that may not be written is saved under a new name instead.
    if (path.empty() || (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)) {
        return DoSave({});
    }
    return DoSave(path);
}

bool CVelmoraApp::OnFileSaveAs() {
    return DoSave({});
}

bool CVelmoraApp::OnFileExport() {
    // The catalog's own name without its extension, so that the name proposed
    // is never the catalog itself: the chosen filter adds its extension.
    std::string proposed = m_doc.GetPathName();
    if (proposed.empty()) {
        proposed = Msg::Tr(Msg::kUntitled);
    } else if (const auto dot = proposed.rfind('.');
               dot != std::string::npos && dot > proposed.rfind('/') + 1) {
        proposed.resize(dot);
    }
    const CFileChooser::SExportTarget target = m_pFileChooser->AskExportPath(proposed);
    if (target.path.empty()) {
        return false;
    }
    const EExportFormat format = CCatalogExport::FormatForName(target.path, target.filter);
    std::vector<std::size_t> order;
    if (m_pMainWnd) {
        order = m_pMainWnd->GetActiveView()->GetModel()->RowRecords();
    } else {
        order = CCatalogExport::TableOrder(m_doc.m_fileInfo);
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int err = CCatalogExport::WriteFile(target.path, m_doc.m_fileInfo, order, format);
    QGuiApplication::restoreOverrideCursor();
    if (err != 0) {
        m_pPrompts->Message(
            CCatalogFile::Message(CCatalogFile::FromErrno(err, true), target.path, true));
        return false;
    }
    return true;
}

bool CVelmoraApp::DoSave(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        std::string proposed = m_doc.GetPathName();
        if (proposed.empty()) {
            proposed = std::string(Msg::Tr(Msg::kUntitled)) + ".vlm";
        }
        target = m_pFileChooser->AskSavePath(proposed);
        if (target.empty()) {
            return false;
        }
    }
    // A writer of this catalog in another program (velmora-cli fingerprint,
    // a second window) holds its lock: the save waits a moment for it, then
    // says the catalog is busy rather than freezing the window.
    CCatalogLock lock;
    if (lock.Acquire(target, kBusyWait) == EWOULDBLOCK) {
        m_pPrompts->Message(Msg::Format(Msg::Tr(Msg::kCatalogBusy), target));
        return false;
    }
    // Another program has written the catalog since it was opened here: its
    // work is not saved over without a word.
    if (target == m_doc.GetPathName() && m_doc.ChangedOnDisk()) {
        switch (m_pPrompts->YesNoCancel(Msg::Format(Msg::Tr(Msg::kChangedOnDisk), target),
                                        CUserPrompts::EAnswer::Cancel)) {
            case CUserPrompts::EAnswer::Yes:
                break;
            case CUserPrompts::EAnswer::No:
                lock.Release();
                return DoSave({});
            case CUserPrompts::EAnswer::Cancel:
                return false;
        }
    }
    const ECatalogError error = m_doc.OnSaveDocument(target);
    if (error != ECatalogError::None) {
        m_pPrompts->Message(CCatalogFile::Message(error, target, true));
        return false;
    }
    m_recentFiles.Add(target);
    if (m_pMainWnd) {
        m_pMainWnd->UpdateRecentFileMenu();
        m_pMainWnd->OnUpdateFrameTitle();
    }
    return true;
}

bool CVelmoraApp::SaveModified() {
    if (!m_doc.IsModified()) {
        return true;
    }
    std::string name = m_doc.GetTitle();
    if (name.empty()) {
        name = Msg::Tr(Msg::kUntitled);
    }
    switch (m_pPrompts->YesNoCancel(Msg::Format(Msg::Tr(Msg::kSaveChanges), name))) {
        case CUserPrompts::EAnswer::Yes:
            return OnFileSave();
        case CUserPrompts::EAnswer::No:
            return true;
        case CUserPrompts::EAnswer::Cancel:
            return false;
    }
    return false;
}

void CVelmoraApp::OnAppAbout() {
    CAboutDialog dialog(m_pMainWnd.get());
    dialog.exec();
}

void CVelmoraApp::OnEditUndo() {
    // The rule is looked at again: a stale enabled item or key does nothing.
    if (!OnUpdateEditUndo()) {
        return;
    }
    if (m_doc.RestoreUndoSnapshot() == CVelmoraDoc::EUndoResult::CannotOpen) {
        return;
    }
    if (m_pMainWnd) {
        m_pMainWnd->GetActiveView()->OnUpdate();
        m_pMainWnd->UpdateCommandUI();
    }
}
