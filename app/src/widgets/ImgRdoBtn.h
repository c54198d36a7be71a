#pragma once

#include "widgets/ImgSet.h"

#include <QRadioButton>

// A radio button drawn entirely from pictures; a checked button shows its pressed picture
// and keeps it while the pointer passes over it.
class ImgRdoBtn : public QRadioButton
{
    Q_OBJECT

public:
    ImgRdoBtn(int w, int h, const QString& normal, const QString& press, const QString& hover,
              const QString& disable);

    // These choose the picture as well, so they are called on this type.
    void setChecked(bool on);
    void setEnabled(bool on);
    void setDisabled(bool off);

public slots:
    void onToggle(bool checked);

protected:
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    // The whole button reacts, not only its indicator.
    bool hitButton(const QPoint& pos) const override;

private:

    ImgSet m_images;
};
