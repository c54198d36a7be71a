#pragma once

#include <QDialog>
#include <QFrame>
#include <QPushButton>

// Base of the option dialogs: a content frame above OK, Cancel and Save Configuration.
// A derived dialog lays its controls out in m_frame, connects the buttons it uses and
// hides the others; none is connected here.
class ConfigDlg : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDlg(QWidget* parent);

    void translate();
    // Frame first, so the dialog grows or shrinks around controls just shown or hidden; within
    // the screen, its page scrolled where it does not fit (ScreenFit).
    void adjustSize();

protected:
    // Derived dialogs override this and call it.
    void changeEvent(QEvent* e) override;

    // For a dialog whose OK changes the document: what it shows and applies belongs to the
    // user-interface mode it was opened in. It closes, applying nothing, when that mode is
    // left, so that a later OK cannot reach another scene (a preview, support editing).
    void bindToMode();
    // True, after closing the dialog, when the mode has changed since the dialog was shown
    // or the dialog is closed already: its OK then does nothing.
    bool modeLeft();

    QFrame m_frame;
    QPushButton m_okBtn;
    QPushButton m_cancelBtn;
    QPushButton m_saveBtn;

private:
    bool eventFilter(QObject* watched, QEvent* e) override;

    bool m_boundToMode = false;
    int m_shownMode = 0;
};
