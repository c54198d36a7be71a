#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <array>

class ImgPushBtn;

// The jog pad: a picture of the printer with six buttons over its axes (jog types 0 X+,
// 1 X-, 2 Y+, 3 Y-, 4 Z+, 5 Z-). It only reports its buttons; the control panel moves the
// printer.
//
// A press is followed by exactly one stopPressJog, whatever ends it: the release, the pad
// being hidden (the panel closing, another tab), or the button losing the mouse. A
// continuous jog moves the head up to a metre, so no hold may end unannounced.
class CtrlJogImgWgt : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonCount = 6;

    // One row of the picture table: the machines drawn by one picture and their layout group.
    struct Picture
    {
        std::array<int, 2> machineIds;  // -1: unused
        const char* styleSheet;
        int group;                      // 0 to 4 for A to E
    };
    // One cell of the geometry table: the pad and each button's place and size.
    struct Layout
    {
        QSize pad;
        std::array<QRect, kButtonCount> buttons;
    };

    CtrlJogImgWgt();

    // The picture and geometry for a machine at a font preset (0 small, 1 medium, any other
    // large); a machine outside the table takes its last row.
    void setImgLayout(int machineId, int fontPreset);

    static const Picture& pictureOf(int machineId);
    static Layout layoutOf(int group, int fontPreset);
    ImgPushBtn* button(int jogType) const { return m_buttons[jogType]; }
    // Ends a hold that is on (its stopPressJog follows) without touching the buttons: for an
    // end of the program, when the display may be gone already.
    void endHold();

signals:
    void clickJog(int type);
    void startPressJog(int type);
    void stopPressJog();

protected:
    void paintEvent(QPaintEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void connectEvent();

    std::array<ImgPushBtn*, kButtonCount> m_buttons{};
    bool m_holding = false;
};
