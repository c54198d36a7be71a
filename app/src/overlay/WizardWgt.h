#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QWidget>

class ImgPushBtn;

// One page of the first-use guide: a picture in the user's language with a close button
// and, but on the last page, a "Continue" button.
class WizardWgt : public QWidget
{
    Q_OBJECT

public:
    // `cutRows`: rows dropped from the top of the picture once loaded.
    WizardWgt(int page, int cutRows);

    void translate();

public slots:
    // Continue goes to the next page (after the last, to the hidden page 0); close to page 0.
    void onBtnClicked();
    void onFontSizeChanged(int size);

signals:
    void indexChanged(int idx);

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();

    int m_page;
    int m_cutRows;
    QSize m_pageSize{100, 100};
    QString m_picturePath;
    QPixmap m_picture;
    QPushButton* m_continueBtn;
    ImgPushBtn* m_closeBtn;
};
