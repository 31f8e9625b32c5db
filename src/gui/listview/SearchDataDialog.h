#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>

#include "commands/Search.h"

class CUserPrompts;
class QButtonGroup;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// "検索": a part of the file name, the size against a number, the extension,
// combined with AND or OR. A new dialog for every search, so each starts from
// AND, no name, "指定なし", 0 and no extension.
class CSearchDataDialog final : public QDialog {
    Q_OBJECT

public:
    // `prompts` tells the user that the size is no whole number; it must
    // outlive the dialog.
    explicit CSearchDataDialog(CUserPrompts& prompts, QWidget* parent = nullptr);

    std::int32_t m_nAndOr = 0;         // 0 AND, 1 OR
    QString m_strSearchName;           // edit 1365
    std::int32_t m_nSizeRelation = 3;  // 0 以下, 1 同じ, 2 以上, 3 指定なし
    std::int32_t m_nSearchSize = 0;    // edit 1393 with its up-down control
    QString m_strSearchExt;            // edit 1111

    // The members as the core's search takes them.
    [[nodiscard]] SSearchQuery Query() const;

    // "AND" and "OR" chosen or clicked: the relation becomes "以上" or "以下".
    void OnClickedAnd();
    void OnClickedOr();

    // For tests and the keyboard.
    [[nodiscard]] QRadioButton* AndOrButton(int index) const { return m_pAndOr[index]; }
    [[nodiscard]] QRadioButton* RelationButton(int index) const { return m_pRelation[index]; }
    [[nodiscard]] QLineEdit* NameEdit() const { return m_pName; }
    [[nodiscard]] QSpinBox* SizeEdit() const { return m_pSize; }
    [[nodiscard]] QLineEdit* ExtEdit() const { return m_pExt; }

public slots:
    // "検索": closes only when the size is a whole number from 0 to 2147483647.
    void accept() override;

private:
    // Makes the chosen option of `group` its one tab stop, now and after every change.
    void KeepTabStopOnChoice(QButtonGroup* group);
    // Moves the controls' states into the members (true), or the members into
    // the controls (false). A size that is no whole number shows the message
    // and gives false.
    bool UpdateData(bool fromControls);

    CUserPrompts& m_prompts;
    QRadioButton* m_pAndOr[2] = {nullptr, nullptr};
    QRadioButton* m_pRelation[4] = {nullptr, nullptr, nullptr, nullptr};
    QLineEdit* m_pName = nullptr;
    QSpinBox* m_pSize = nullptr;
    QLineEdit* m_pExt = nullptr;
};
