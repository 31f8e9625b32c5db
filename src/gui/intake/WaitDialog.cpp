/*
 * Builds a fixed-size window laid out in dialog units and routes its cancel button through reject,
 * which posts the cancel event to the view before hiding the window.
 */
#include "intake/WaitDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "intake/IntakeWorker.h"
#include "shared/DialogUnits.h"

CWaitDialog::CWaitDialog() : QDialog(nullptr) {
    setObjectName(QStringLiteral("CWaitDialog"));
    setWindowTitle(tr("ファイルを読み込み中です..."));
    setModal(false);
    setFont(CDialogUnits::DialogFont());
    const CDialogUnits du(font());
    setFixedSize(du.Size(162, 29));

    m_pCancel = new QPushButton(tr("キャンセル"), this);
    du.Place(m_pCancel, 102, 6, 50, 14);
    m_pCancel->setAccessibleName(m_pCancel->text());
    connect(m_pCancel, &QPushButton::clicked, this, &CWaitDialog::reject);

    m_pText = new QLabel(tr("中止するにはキャンセルボタンを\n押してください。"), this);
    du.Place(m_pText, 6, 6, 90, 15);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pText->setWordWrap(false);  // two lines, as the text breaks them
    m_pText->setAccessibleName(m_pText->text());
    du.FitTexts(this);
}

void CWaitDialog::reject() {
    if (m_pView != nullptr) {
        // Posted rather than sent, so the window is already closed when the view handles it; the
        // event queue takes ownership of the event.
        QCoreApplication::postEvent(m_pView, new QEvent(WM_INTAKE_CANCEL));
    }
    QDialog::reject();
}
