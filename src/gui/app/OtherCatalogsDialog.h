#pragma once

#include <string>
#include <vector>

#include <QDialog>

class QListWidget;
class QPushButton;

// "照合する他のカタログ": the further catalogs a check matches new files
// against besides the one open, one per line, with buttons to add catalogs
// (a file dialog, several at once) and to remove the selected ones. OK keeps
// the list; Cancel leaves it as it was.
class COtherCatalogsDialog final : public QDialog {
    Q_OBJECT

public:
    COtherCatalogsDialog(std::vector<std::string> entries, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<std::string>& Entries() const { return m_entries; }
    // Adds catalogs as the file dialog would (tests, and the dialog itself).
    void AddPaths(const std::vector<std::string>& paths);
    void RemoveSelected();

    [[nodiscard]] QListWidget* List() const { return m_pList; }
    [[nodiscard]] QPushButton* AddButton() const { return m_pAdd; }
    [[nodiscard]] QPushButton* RemoveButton() const { return m_pRemove; }

private:
    void OnAdd();
    void Refill();

    std::vector<std::string> m_entries;
    QListWidget* m_pList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
};
