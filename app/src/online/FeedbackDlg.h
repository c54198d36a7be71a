#pragma once

#include "online/FeedbackConfig.h"
#include "online/FeedbackProgDlg.h"
#include "online/SmtpClient.h"
#include "widgets/EmailValidator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

class QGridLayout;
class QTemporaryFile;

// The feedback form: a suggestion or a problem report with a title, a text, an optional
// reply address, up to three files and, on request, the program's logs, sent by mail to
// the feedback account. It opens only after the mail server has answered, and keeps its
// contents between openings, even after a sending.
class FeedbackDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FeedbackDlg(QWidget* parent);

    // Tests the server first; 0 without showing the form when that fails.
    int exec() override;
    bool checkConnection();
    // Checks the form; every refusal shows its box.
    bool getMailText(QString& subject, QString& body);
    // Adds "ui.log" and the newest printer log, a large one as its last 4 MiB copied
    // into `tail`.
    void getLogFiles(QStringList& files, QTemporaryFile& tail);
    void translate();

public slots:
    void onAddFile();
    void onDeleteFile();
    void onSubmit();
    void onTypeChanged();
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    void inform(int textId, const QString& arg = QString());

    FeedbackConfig m_config;
    QLineEdit m_titleEdit;
    QRadioButton m_suggestionBtn;
    QRadioButton m_problemBtn;
    QTextEdit m_contentEdit;
    QLabel m_attachLbl;
    QComboBox m_fileList;
    QPushButton m_addBtn;
    QPushButton m_removeBtn;
    QCheckBox m_sendLogsBox;
    QLabel m_emailLbl;
    QLineEdit m_emailEdit;
    EmailValidator m_validator;
    QPushButton m_submitBtn;
    FeedbackProgDlg m_progDlg;
    SmtpClient m_client;
    // The form's own layout; the screen fit may move it onto a page of a scroll area.
    QGridLayout* m_grid = nullptr;
};
