#pragma once

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

class QEvent;

// Asks which of the open printers becomes the current one after the current printer went
// away. However the dialog is closed, the selected printer becomes current.
class SetCurrentDlg : public QDialog
{
    Q_OBJECT

public:
    explicit SetCurrentDlg(QWidget* parent);

    // Lists the printers that are up, sorted by description, the first selected. While
    // the dialog already runs, only the list is filled again.
    int exec() override;
    void done(int r) override;
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void fillList();
    void onConnectStateChange(int id, bool connected);

    QLabel m_label;
    QListWidget m_list;
    QPushButton m_okBtn;
};
