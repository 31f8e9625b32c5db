/*
 * Edits a search query held in member variables and keeps the controls in step with them.
 * UpdateData(false) writes the members to the controls and UpdateData(true) reads them back.
 * Choosing AND or OR reads the controls, presets the size relation and writes everything out
 * again. accept reads once more and closes the dialog only if the size is a number; Query then
 * packs the members for the caller.
 */
#include "listview/SearchDataDialog.h"

#include <limits>

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "commands/UserPrompts.h"
#include "shared/DialogUnits.h"
#include "texts/Messages.h"

CSearchDataDialog::CSearchDataDialog(CUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_prompts(prompts) {
    setObjectName(QStringLiteral("CSearchDataDialog"));
    setWindowTitle(tr("検索"));
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(239, 119));

    auto* search = new QPushButton(tr("検索"), this);
    du.Place(search, 126, 96, 50, 14);
    search->setDefault(true);
    search->setAccessibleName(search->text());
    connect(search, &QPushButton::clicked, this, &CSearchDataDialog::accept);
    auto* cancel = new QPushButton(tr("キャンセル"), this);
    du.Place(cancel, 181, 96, 50, 14);
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, this, &CSearchDataDialog::reject);

    auto* frame = new QGroupBox(this);
    du.Place(frame, 6, 6, 84, 30);
    frame->setAccessibleName(QStringLiteral("AND / OR"));
    auto* andOr = new QButtonGroup(this);
    // Positions and widths are in dialog units. The order matters: the index becomes the button's
    // id and is the value kept in m_nAndOr, 0 for AND and 1 for OR.
    const struct {
        const char* text;
        int x;
        int cx;
    } modes[2] = {{"AND", 18, 30}, {"OR", 54, 25}};
    for (int i = 0; i < 2; ++i) {
        m_pAndOr[i] = new QRadioButton(QString::fromLatin1(modes[i].text), this);
        du.Place(m_pAndOr[i], modes[i].x, 18, modes[i].cx, 10);
        m_pAndOr[i]->setAccessibleName(m_pAndOr[i]->text());
        andOr->addButton(m_pAndOr[i], i);
    }
    // A choice made by the arrow keys or a screen reader's toggle reaches the
    // handlers through toggled, a click on the option already chosen through
    // clicked. A click that changes the choice sends both; the handlers give
    // the same result when run twice.
    void (CSearchDataDialog::*const handlers[2])() = {&CSearchDataDialog::OnClickedAnd,
                                                      &CSearchDataDialog::OnClickedOr};
    for (int i = 0; i < 2; ++i) {
        // Switching from AND to OR toggles both buttons, one off and one on; only the one turned
        // on may run its handler. The handler is captured by value because the array ends with the
        // constructor.
        connect(m_pAndOr[i], &QRadioButton::toggled, this, [this, handler = handlers[i]](bool on) {
            if (on) {
                (this->*handler)();
            }
        });
        connect(m_pAndOr[i], &QRadioButton::clicked, this, handlers[i]);
    }
    KeepTabStopOnChoice(andOr);

    // Also gives the field its label's text as accessible name, so the fields must exist before
    // this is called.
    const auto label = [this, &du](const QString& text, int y, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        du.Place(l, 6, y, 42, 8);
        l->setBuddy(buddy);
        buddy->setAccessibleName(l->text());
        return l;
    };
    m_pName = new QLineEdit(this);
    du.Place(m_pName, 48, 42, 180, 14);
    m_pSize = new QSpinBox(this);
    du.Place(m_pSize, 48, 60, 48, 14);
    // The upper limit is 2147483647, the largest value a 32-bit size can hold.
    m_pSize->setRange(0, std::numeric_limits<std::int32_t>::max());
    m_pSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pSize->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_pExt = new QLineEdit(this);
    du.Place(m_pExt, 48, 78, 48, 14);

    auto* relation = new QButtonGroup(this);
    const struct {
        const char* text;
        int x;
        int cx;
    } relations[4] = {{QT_TR_NOOP("以下"), 102, 24},
                    {QT_TR_NOOP("同じ"), 133, 23},
                    {QT_TR_NOOP("以上"), 162, 24},
                    {QT_TR_NOOP("指定なし"), 192, 41}};
    // The index is the value of m_nSizeRelation: 0 at most, 1 equal, 2 at least, 3 no condition on
    // size.
    for (int i = 0; i < 4; ++i) {
        m_pRelation[i] = new QRadioButton(tr(relations[i].text), this);
        du.Place(m_pRelation[i], relations[i].x, 62, relations[i].cx, 10);
        m_pRelation[i]->setAccessibleName(m_pRelation[i]->text());
        relation->addButton(m_pRelation[i], i);
    }
    KeepTabStopOnChoice(relation);
    label(tr("ファイル名："), 45, m_pName);
    label(tr("ファイルサイズ："), 63, m_pSize);
    label(tr("拡張子："), 81, m_pExt);

    // Spelled out because the controls are created in another order: the extension field exists
    // before the size options but comes after them here.
    QWidget* order[] = {search, cancel,          m_pAndOr[0],    m_pAndOr[1],    m_pName,
                        m_pSize, m_pRelation[0], m_pRelation[1], m_pRelation[2], m_pRelation[3],
                        m_pExt};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
    du.FitTexts(this);
    // Needs all the controls in place. It also makes the first choice in both groups, without
    // which Tab could enter neither.
    UpdateData(false);
    search->setFocus();
}

void CSearchDataDialog::KeepTabStopOnChoice(QButtonGroup* group) {
    // Tab enters an option group at its chosen option; the arrow keys move
    // through the group. Qt itself settles this only once an option has had
    // the focus.
    const auto settle = [group] {
        // ClickFocus takes an option out of the Tab chain but leaves it clickable, so only the
        // chosen one is a Tab stop. It is settled again at each toggle, whether by the user or by
        // UpdateData.
        for (QAbstractButton* button : group->buttons()) {
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    connect(group, &QButtonGroup::idToggled, this, settle);
    settle();
}

SSearchQuery CSearchDataDialog::Query() const {
    SSearchQuery query;
    query.m_nAndOr = m_nAndOr;
    // toStdString yields UTF-8.
    query.m_strSearchName = m_strSearchName.toStdString();
    query.m_nSizeRelation = m_nSizeRelation;
    query.m_nSearchSize = m_nSearchSize;
    query.m_strSearchExt = m_strSearchExt.toStdString();
    return query;
}

bool CSearchDataDialog::UpdateData(bool fromControls) {
    if (!fromControls) {
        {
            // Setting the mode is no choice of the user's: it runs no handler.
            const QSignalBlocker quietAnd(m_pAndOr[0]);
            // Only the buttons' own signals are blocked; the group still reports the toggle, so
            // the Tab stop follows the new choice.
            const QSignalBlocker quietOr(m_pAndOr[1]);
            m_pAndOr[m_nAndOr == 1 ? 1 : 0]->setChecked(true);
        }
        m_pName->setText(m_strSearchName);
        // A relation outside 0 to 3 is shown as 3, no condition, just as any mode other than 1 is
        // shown as AND.
        m_pRelation[m_nSizeRelation >= 0 && m_nSizeRelation <= 3 ? m_nSizeRelation : 3]->setChecked(
            true);
        m_pSize->setValue(m_nSearchSize);
        m_pExt->setText(m_strSearchExt);
        return true;
    }
    // Mode, name and relation are stored before the size is checked, so they are up to date even
    // when false is returned.
    m_nAndOr = m_pAndOr[1]->isChecked() ? 1 : 0;
    m_strSearchName = m_pName->text();
    for (int i = 0; i < 4; ++i) {
        if (m_pRelation[i]->isChecked()) {
            m_nSizeRelation = i;
        }
    }
    // The spin box keeps a text being typed until it loses the focus; an empty
    // one is no number.
    bool ok = false;
    // Read from the text because value() would still give the last number after the field was
    // emptied, whereas an empty text fails toInt and brings up the message.
    const int size = m_pSize->cleanText().toInt(&ok);
    if (!ok || size < 0) {
        m_prompts.Message(Msg::Tr(Msg::kNotAnInteger));
        m_pSize->setFocus();
        return false;
    }
    m_nSearchSize = size;
    m_strSearchExt = m_pExt->text();
    return true;
}

// Presets the relation to 2, at least. The result of reading can be ignored, since the mode tested
// next is stored even if the size is refused.
void CSearchDataDialog::OnClickedAnd() {
    (void)UpdateData(true);
    if (m_nAndOr == 0) {
        m_nSizeRelation = 2;
    }
    UpdateData(false);
}

// The counterpart for OR, with relation 0, at most, as the preset. A relation picked afterwards
// stays, as the relation buttons run no handler of this kind.
void CSearchDataDialog::OnClickedOr() {
    (void)UpdateData(true);
    if (m_nAndOr == 1) {
        m_nSizeRelation = 0;
    }
    UpdateData(false);
}

// When the size is refused the dialog stays open; UpdateData has by then shown the message and
// moved the focus to the size field.
void CSearchDataDialog::accept() {
    if (UpdateData(true)) {
        QDialog::accept();
    }
}
