#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "document/VelmoraDoc.h"
#include "settings/RecentFileList.h"
#include "settings/SettingsFile.h"

class CFileActions;
class CFileChooser;
class CMainFrame;
class CUserPrompts;
class CTranslations;

// The application: start-up and exit, the one catalog document, the settings
// file, the recent-file list, and the commands that replace, save or restore the
// catalog. One instance for the run of the program (tests make their own).
class CVelmoraApp final : public QObject {
    Q_OBJECT

public:
    // The message boxes, file dialogs and file actions to use; null for the Qt
    // ones. Each must outlive the application object.
    explicit CVelmoraApp(CUserPrompts* prompts = nullptr, CFileChooser* fileChooser = nullptr,
                         CFileActions* fileActions = nullptr);
    ~CVelmoraApp() override;

    // Start-up. Needs a QApplication. Fixes the start-up folder
    // (CStartupFolder::Resolve) and the places of the settings file "Velmora.ini" and the undo
    // file (CUserFolders: the user's configuration and state folders, or the start-up folder
    // when it holds a "Velmora.ini"), reads the recent-file list, creates the main window with its
    // view, then carries out the command line (CCommandLineInfo): no path gives an empty catalog,
    // a path opens that catalog. Shows the window and returns true; returns false, with no window
    // left, when the catalog cannot be opened or the command line asks for something without a
    // window (a switch).
    [[nodiscard]] bool InitInstance(const std::vector<std::string>& args);
    // Exit: destroys the main window (the view writes the criteria) and writes
    // the recent-file list. Safe to call more than once.
    void ExitInstance();

    [[nodiscard]] CVelmoraDoc& GetDocument() { return m_doc; }
    [[nodiscard]] CSettingsFile& GetSettings() { return *m_pSettings; }
    [[nodiscard]] CRecentFileList& GetRecentFileList() { return m_recentFiles; }
    // The main window; null before start-up, after a failed one and after exit.
    [[nodiscard]] CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    [[nodiscard]] CUserPrompts& GetPrompts() const { return *m_pPrompts; }
    [[nodiscard]] CFileActions& GetFileActions() const { return *m_pFileActions; }
    // The folder the program started in, against which relative catalog paths
    // are read; empty before start-up.
    [[nodiscard]] const std::string& GetStartupFolder() const { return m_strStartupFolder; }
    // The folder of the undo file: the user's state folder, or the start-up
    // folder in portable use; empty before start-up.
    [[nodiscard]] const std::string& GetUndoFolder() const { return m_strUndoFolder; }

    // How long a save waits for another writer of the catalog before it says
    // the catalog is busy.
    static constexpr std::chrono::milliseconds kBusyWait{1000};

    // How opening a catalog ended.
    enum class EOpenResult { Opened, Cancelled, Failed };

    // File New: after the offer to save a modified catalog, an empty untitled one.
    void OnFileNew();
    // File Open: asks for a catalog file and opens it.
    void OnFileOpen();
    // Opens a catalog; a relative path is taken from the start-up folder. The
    // file is read and checked first; only a good catalog brings the offer to
    // save the one shown, and then takes its place. A failure shows its
    // message and leaves the catalog shown as it was (records, name, modified
    // flag, the list's order and selection), without asking anything first.
    EOpenResult OpenDocumentFile(const std::string& path);
    // Opens recent file `index`; an entry that fails to open leaves the list.
    void OnOpenRecentFile(int index);
    // File Save: to the catalog's path, or as Save As when it has none or the
    // file may not be written. False when nothing was saved. When another
    // program has written the file since it was opened here, the user is
    // asked first: overwrite (はい), save under a new name (いいえ) or not
    // at all; while another program writes it (holds its lock), the save says
    // the catalog is busy.
    bool OnFileSave();
    // File Save As. False when nothing was saved.
    bool OnFileSaveAs();
    // File > Export: asks where, then writes the list's records in the rows'
    // order (a sorted list as sorted) as CSV or JSON, by the name's extension
    // or else the filter chosen. A failure shows the message a failed save
    // would. The catalog, its name and the recent files stay as they are.
    // False when nothing was written.
    bool OnFileExport();
    // Offers to save a modified catalog: "%1 への変更を保存しますか?". False when
    // the user cancelled or the save failed: the caller must not go on.
    [[nodiscard]] bool SaveModified();
    // Help > About.
    void OnAppAbout();

    // Edit > Undo: restores the snapshot into the registered table and refills the
    // list; the modified flag and the title stay. Does nothing while no snapshot
    // is available.
    void OnEditUndo();
    // Whether Edit > Undo is enabled: exactly while m_bUndoAvailable is nonzero.
    [[nodiscard]] bool OnUpdateEditUndo() const { return m_doc.m_bUndoAvailable != 0; }

private:
    void InitPlatform();
    // Completes opening `path`, read into `table` with the result `loaded`:
    // the document takes the records, or the failure's message is shown and
    // nothing changes.
    EOpenResult FinishOpen(const std::string& path, ECatalogError loaded, CFileInfo& table,
                           const SFileStamp& stamp);
    // Saves to `path`, or asks where when it is empty. False when nothing was saved.
    bool DoSave(const std::string& path);
    // The view shows the document afresh: columns, rows, title, command states.
    void InitialUpdateFrame();

    std::unique_ptr<CUserPrompts> m_pOwnPrompts;
    std::unique_ptr<CFileChooser> m_pOwnFileChooser;
    std::unique_ptr<CFileActions> m_pOwnFileActions;
    CUserPrompts* m_pPrompts;
    CFileChooser* m_pFileChooser;
    CFileActions* m_pFileActions;
    std::string m_strStartupFolder;
    std::string m_strUndoFolder;
    // The language the window speaks, chosen by the locale at start.
    std::unique_ptr<CTranslations> m_pTranslations;

    CVelmoraDoc m_doc;
    std::unique_ptr<CSettingsFile> m_pSettings;
    CRecentFileList m_recentFiles;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
