#pragma once

#include <cstdint>

#include <QDialog>

#include "commands/UserPrompts.h"

class QCheckBox;

// "削除オプション": what delete does to the selected entries. Remove them from
// the catalog, move their files to the trash, delete their files: at most one of
// the two file actions is ever ticked, and OK needs at least one tick.
class CDeleteOptionDialog final : public QDialog {
    Q_OBJECT

public:
    // `prompts` tells the user that nothing is ticked; it must outlive the dialog.
    explicit CDeleteOptionDialog(CUserPrompts& prompts, QWidget* parent = nullptr);

    std::int32_t m_bRemoveFromList = 1;
    std::int32_t m_bMoveToRecycleBin = 0;
    std::int32_t m_bDeleteCompletely = 0;

    // The members, into the check boxes and back.
    void SetOptions(const CUserPrompts::SDeleteOptions& options);
    [[nodiscard]] CUserPrompts::SDeleteOptions Options() const;

    // The check boxes in tab order: 1010, 1011, 1012.
    [[nodiscard]] QCheckBox* CheckBox(int index) const { return m_pBoxes[index]; }

    void OnClickedMoveToRecycleBin();
    void OnClickedDeleteCompletely();

public slots:
    // OK: closes only when at least one box is ticked.
    void accept() override;

private:
    void UpdateData(bool fromControls);

    CUserPrompts& m_prompts;
    QCheckBox* m_pBoxes[3] = {nullptr, nullptr, nullptr};
};
