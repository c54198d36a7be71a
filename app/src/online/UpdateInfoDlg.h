#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

// The notice of a newer version with its release notes: Yes opens the download page (the
// caller does), No closes, and "Skip This Version", offered after automatic checks only,
// keeps later automatic checks quiet about this version.
class UpdateInfoDlg : public QDialog
{
    Q_OBJECT

public:
    // `ver` is the version offered for skipping; empty hides the skip button. The line
    // feeds of `intro` become line breaks, in the caller's text too.
    UpdateInfoDlg(QWidget* parent, QString& intro, const QString& ver);

    void translate();
    void setupLayout();
    void connectEvent();

public slots:
    void onSkipVersion();

private:
    QLabel m_icon;
    QLabel m_msg;
    QPushButton m_yes;
    QPushButton m_no;
    QPushButton m_skip;
    QScrollArea m_scroll;
    QString m_ver;
};
