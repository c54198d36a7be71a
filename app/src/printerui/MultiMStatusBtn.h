#pragma once

#include "widgets/ImgPushBtn.h"

#include <QPixmap>

// The status bar's button for the column of printer status cards: enabled and checked
// when a printer connects, disabled when the last one goes. The column shows while the
// button is checked, in every mode.
class MultiMStatusBtn : public ImgPushBtn
{
    Q_OBJECT

public:
    explicit MultiMStatusBtn(QWidget* target);

public slots:
    void onConnectStateChanged(int id, bool succeed);
    void onFontSizeChanged(int size);
    void onMStatusVisibleChanged();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QWidget* m_target;
    QPixmap m_unconnected;
};
