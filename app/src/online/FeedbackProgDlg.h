#pragma once

#include <QDialog>
#include <QProgressBar>

// Shows how far the feedback mail has been written while it is sent. Closing it asks
// first, since the mail is then abandoned.
class FeedbackProgDlg : public QDialog
{
    Q_OBJECT

public:
    explicit FeedbackProgDlg(QWidget* parent);

    // A rejection (the close button, Escape) happens only after a Yes to the question.
    void done(int r) override;

public slots:
    void setProgerss(int percent);
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();

    QProgressBar m_bar;
};
