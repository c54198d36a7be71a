#pragma once

#include "online/AdItem.h"

#include <QCheckBox>
#include <QDialog>
#include <QPixmap>
#include <QString>

class ImgPushBtn;

// Shows one announcement: a borderless window filled with its picture for the user's
// language. A click on the picture opens the announcement's link; the close button sits in
// the top right corner, and the check box, when the announcement allows it, keeps it from
// being shown again.
class AdDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AdDlg(QWidget* parent);

    // Shows `item` modally; 0, showing and recording nothing, when it has no link or its
    // picture cannot be read.
    int exec(const AdItem& item);
    // The link and picture of `item` for the language of the settings, falling back to
    // English; false when the link is "none" or there is no picture.
    static bool matchLanLoc(const AdItem& item, QString& url, QString& img);

    void translate();
    void connectEvent();
    void setupLayout();

    // The window's size for a base size, a font preset and the screen's available area.
    static QSize fitSize(QSize base, int preset, QSize available);
    static int closeBtnSize(int preset);

    // Inspection for tests.
    ImgPushBtn* closeBtn() const { return m_closeBtn; }
    QCheckBox* disableBox() { return &m_checkBox; }

public slots:
    void adjustWndSize(int size, int* pixels);
    void onDisableChanged(int state);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    using QDialog::exec;

    QString m_url;
    QPixmap m_pixmap;
    ImgPushBtn* m_closeBtn;
    QCheckBox m_checkBox;
    AdItem m_item;
};
