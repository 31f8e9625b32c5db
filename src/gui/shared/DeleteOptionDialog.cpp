/*
 * Asks what a delete should do, holding the answer in three integer members mirrored by three
 * check boxes. UpdateData copies in either direction; the handlers of the two file actions use it
 * to read the boxes, clear the rival action and write the result back. The first box has no
 * handler, so its member follows only when another box is toggled or OK is pressed.
 */
#include "shared/DeleteOptionDialog.h"

#include <QCheckBox>
#include <QPushButton>

#include "shared/DialogUnits.h"
#include "texts/Messages.h"

CDeleteOptionDialog::CDeleteOptionDialog(CUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts) {
    setObjectName(QStringLiteral("CDeleteOptionDialog"));
    setWindowTitle(tr("削除オプション"));
    setFont(CDialogUnits::DialogFont());
    // Measures the font set just above, so setFont has to come first.
    const CDialogUnits du(font());
    setFixedSize(du.Size(126, 72));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    du.Place(ok, 12, 48, 50, 14);
    ok->setDefault(true);
    ok->setAccessibleName(ok->text());
    connect(ok, &QPushButton::clicked, this, &CDeleteOptionDialog::accept);

    auto* cancel = new QPushButton(tr("キャンセル"), this);
    du.Place(cancel, 67, 48, 50, 14);
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, this, &CDeleteOptionDialog::reject);

    const struct {
        const char* text;
        int y;
        int cx;
    } boxes[3] = {
        {QT_TR_NOOP("登録リストから削除"), 6, 67},
        {QT_TR_NOOP("ファイルをゴミ箱へ移動"), 18, 76},
        {QT_TR_NOOP("ファイルを完全削除"), 30, 68},
    };
    for (int i = 0; i < 3; ++i) {
        auto* box = new QCheckBox(tr(boxes[i].text), this);
        du.Place(box, 12, boxes[i].y, boxes[i].cx, 10);
        box->setAccessibleName(box->text());
        m_pBoxes[i] = box;
    }
    // toggled, not clicked: the keyboard and a screen reader's toggle count too.
    connect(m_pBoxes[1], &QCheckBox::toggled, this,
            &CDeleteOptionDialog::OnClickedMoveToRecycleBin);
    connect(m_pBoxes[2], &QCheckBox::toggled, this,
            &CDeleteOptionDialog::OnClickedDeleteCompletely);

    // Has to follow the last Place call, because it measures the placed controls and shifts them.
    du.FitTexts(this);

    setTabOrder(ok, cancel);
    setTabOrder(cancel, m_pBoxes[0]);
    setTabOrder(m_pBoxes[0], m_pBoxes[1]);
    setTabOrder(m_pBoxes[1], m_pBoxes[2]);
    ok->setFocus();
    UpdateData(false);
}

void CDeleteOptionDialog::UpdateData(bool fromControls) {
    std::int32_t* members[3] = {&m_bRemoveFromList, &m_bMoveToRecycleBin, &m_bDeleteCompletely};
    for (int i = 0; i < 3; ++i) {
        if (fromControls) {
            *members[i] = m_pBoxes[i]->isChecked() ? 1 : 0;
        } else {
            // Without the blocker setChecked would emit toggled and re-enter a handler halfway
            // through the copy. Going from trash to complete deletion, clearing box 1 would make
            // the handler read box 2, still unticked, and reset m_bDeleteCompletely to 0.
            const QSignalBlocker quiet(m_pBoxes[i]);
            m_pBoxes[i]->setChecked(*members[i] != 0);
        }
    }
}

void CDeleteOptionDialog::SetOptions(const CUserPrompts::SDeleteOptions& options) {
    m_bRemoveFromList = options.m_bRemoveFromList;
    m_bMoveToRecycleBin = options.m_bMoveToRecycleBin;
    m_bDeleteCompletely = options.m_bDeleteCompletely;
    UpdateData(false);
}

CUserPrompts::SDeleteOptions CDeleteOptionDialog::Options() const {
    return {m_bRemoveFromList, m_bMoveToRecycleBin, m_bDeleteCompletely};
}

void CDeleteOptionDialog::OnClickedMoveToRecycleBin() {
    UpdateData(true);
    // Clearing the box also arrives here and leaves the other action alone, so both may be off.
    if (m_bMoveToRecycleBin == 1) {
        m_bDeleteCompletely = 0;
        UpdateData(false);
    }
}

void CDeleteOptionDialog::OnClickedDeleteCompletely() {
    UpdateData(true);
    // If the trash was ticked, both members are 1 at this point; the newer tick wins.
    if (m_bDeleteCompletely == 1) {
        m_bMoveToRecycleBin = 0;
        UpdateData(false);
    }
}

void CDeleteOptionDialog::accept() {
    UpdateData(true);
    // Returning without QDialog::accept keeps the dialog open for another try.
    if (m_bRemoveFromList == 0 && m_bMoveToRecycleBin == 0 && m_bDeleteCompletely == 0) {
        m_prompts.Message(Msg::Tr(Msg::kTickOne));
        return;
    }
    QDialog::accept();
}
