#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small modeless window shown while dropped files are taken in: a caption, a
// two-line hint and a Cancel button. It shows no progress. Cancel, Escape and the
// close box all hide it and post WM_INTAKE_CANCEL to m_pView; it is never
// destroyed before its view.
class CWaitDialog final : public QDialog {
    Q_OBJECT

public:
    // Created hidden, without an owner window.
    CWaitDialog();

    // The view its Cancel reports to; null until the first drop.
    QObject* m_pView = nullptr;

public slots:
    // Cancel, Escape and the close box.
    void reject() override;

private:
    QLabel* m_pText;
    QPushButton* m_pCancel;
};
