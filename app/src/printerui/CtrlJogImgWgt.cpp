/*
 * Draws the jog pad and turns mouse actions on its six buttons into signals. A machine id picks a
 * picture row; that row's group and the font preset then pick the geometry, and setImgLayout
 * applies both. This runs when the current printer's info arrives and when the font size changes.
 * Pressing a button sets m_holding and endHold clears it, so a release, a hide and a direct call
 * of endHold give one stop signal between them. The tables are indexed by group, preset and jog
 * type, so their order must agree.
 */
#include "printerui/CtrlJogImgWgt.h"

#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/CtrlPictures.h"
#include "widgets/ImgPushBtn.h"

#include <QPainter>
#include <QStyleOption>

namespace {

// The values index the first dimension of kPlaces, so both must keep the same order.
enum Group { A, B, C, D, E };

// The buttons in jog-type order: picture base name and size before the first layout.
const struct {
    const char* picture;
    QSize size;
} kButtons[CtrlJogImgWgt::kButtonCount] = {
    {"xInc", {39, 39}}, {"xDec", {39, 39}}, {"yInc", {24, 56}},
    {"yDec", {29, 55}}, {"zInc", {35, 49}}, {"zDec", {35, 51}},
};

// Searched from the top, and the first row holding the id wins: 13 finds the fourth row and so
// group B. pictureOf falls back to the last row, so new rows belong above it.
const CtrlJogImgWgt::Picture kPictures[] = {
    {{0, 11}, "border-image:url(':/ctrl-quiller')", A},
    {{7, -1}, "border-image:url(':/ctrl-ubrecht')", A},
    {{16, -1}, "border-image:url(':/ctrl-mirellemax')", A},
    {{9, 13}, "border-image:url(':/ctrl-oskaru3')", B},
    {{2, -1}, "border-image:url(':/ctrl-sobrak')", B},
    {{3, -1}, "border-image:url(':/ctrl-halvern')", C},
    {{6, 10}, "border-image:url(':/ctrl-halvern2')", D},
    {{12, -1}, "border-image:url(':/ctrl-mirelle3')", D},
    {{-1, -1}, "border-image:url(':/ctrl-ubrecht2')", E},  // every other machine
};

// Button sizes by preset, in jog-type order.
const QSize kSizes[3][CtrlJogImgWgt::kButtonCount] = {
    {{39, 39}, {39, 39}, {24, 56}, {29, 55}, {35, 49}, {35, 51}},
    {{59, 59}, {59, 59}, {36, 84}, {39, 83}, {53, 74}, {53, 77}},
    {{78, 78}, {78, 78}, {48, 112}, {58, 110}, {70, 98}, {70, 102}},
};

// The cells where a group's picture needs another size.
const struct {
    int group, preset, jogType;
    QSize size;
} kSizeExceptions[] = {
    {B, 2, 3, {38, 110}},
    {D, 2, 4, {70, 96}},
};

// Pad size and the buttons' top-left corners by group and preset, in jog-type order.
const struct {
    QSize pad;
    QPoint at[CtrlJogImgWgt::kButtonCount];
} kPlaces[5][3] = {
    {{{216, 148}, {{96, 105}, {50, 105}, {33, 35}, {0, 49}, {175, 68}, {175, 20}}},
     {{324, 220}, {{144, 157}, {75, 157}, {50, 53}, {1, 76}, {263, 102}, {263, 30}}},
     {{432, 296}, {{192, 210}, {100, 210}, {66, 70}, {0, 96}, {350, 136}, {350, 40}}}},
    {{{181, 148}, {{86, 105}, {40, 105}, {36, 35}, {3, 49}, {140, 70}, {140, 22}}},
     {{269, 220}, {{126, 157}, {57, 157}, {56, 53}, {7, 76}, {205, 106}, {205, 34}}},
     {{362, 296}, {{172, 210}, {80, 210}, {72, 70}, {6, 98}, {280, 140}, {280, 44}}}},
    {{{181, 148}, {{90, 105}, {42, 105}, {36, 35}, {3, 49}, {148, 70}, {148, 22}}},
     {{269, 220}, {{132, 157}, {60, 157}, {56, 53}, {7, 76}, {217, 106}, {217, 34}}},
     {{362, 296}, {{180, 210}, {84, 210}, {72, 70}, {6, 98}, {296, 140}, {296, 44}}}},
    {{{181, 148}, {{90, 105}, {42, 105}, {36, 35}, {3, 49}, {145, 70}, {145, 22}}},
     {{269, 220}, {{132, 157}, {60, 157}, {56, 53}, {7, 76}, {214, 106}, {214, 34}}},
     {{362, 296}, {{180, 210}, {84, 210}, {72, 70}, {6, 98}, {290, 140}, {290, 44}}}},
    {{{173, 190}, {{85, 145}, {39, 145}, {38, 75}, {5, 89}, {136, 110}, {136, 62}}},
     {{260, 285}, {{126, 217}, {57, 217}, {56, 113}, {7, 136}, {205, 166}, {205, 94}}},
     {{346, 380}, {{170, 290}, {78, 290}, {76, 150}, {10, 178}, {272, 220}, {272, 124}}}},
};

QString ctrlPicture(const char* base, const char* look)
{
    return QStringLiteral(":/ctrl-") + QLatin1String(base) + QLatin1String(look);
}

} // namespace

CtrlJogImgWgt::CtrlJogImgWgt()
{
    initCtrlPictures();
    for (int k = 0; k < kButtonCount; ++k) {
        const auto& b = kButtons[k];
        m_buttons[k] = new ImgPushBtn(b.size.width(), b.size.height(), ctrlPicture(b.picture, ""),
                                      ctrlPicture(b.picture, "Press"), ctrlPicture(b.picture, "Hover"),
                                      QString());
        m_buttons[k]->setParent(this);
    }
    connectEvent();
}

const CtrlJogImgWgt::Picture& CtrlJogImgWgt::pictureOf(int machineId)
{
    for (const Picture& p : kPictures) {
        // Without the test for a negative id, -1 would match the unused slot of the second row and
        // get its picture instead of the fallback.
        if (machineId >= 0 && (p.machineIds[0] == machineId || p.machineIds[1] == machineId))
            return p;
    }
    return kPictures[std::size(kPictures) - 1];
}

CtrlJogImgWgt::Layout CtrlJogImgWgt::layoutOf(int group, int fontPreset)
{
    // Presets outside 0 and 1 become 2, which keeps the index inside the tables. The group is not
    // checked: it must be 0 to 4.
    const int preset = fontPreset == 0 || fontPreset == 1 ? fontPreset : 2;
    const auto& place = kPlaces[group][preset];
    Layout layout{place.pad, {}};
    for (int k = 0; k < kButtonCount; ++k) {
        QSize size = kSizes[preset][k];
        // Group B at preset 2, jog type 3, starts with 58 by 110 from kSizes and leaves this loop
        // with 38 by 110, placed at (6, 98).
        for (const auto& x : kSizeExceptions) {
            if (x.group == group && x.preset == preset && x.jogType == k)
                size = x.size;
        }
        layout.buttons[k] = QRect(place.at[k], size);
    }
    return layout;
}

void CtrlJogImgWgt::setImgLayout(int machineId, int fontPreset)
{
    const Picture& picture = pictureOf(machineId);
    setStyleSheet(QLatin1String(picture.styleSheet));
    const Layout layout = layoutOf(picture.group, fontPreset);
    setFixedSize(layout.pad);
    for (int k = 0; k < kButtonCount; ++k) {
        m_buttons[k]->setFixedSize(layout.buttons[k].size());
        m_buttons[k]->move(layout.buttons[k].topLeft());
    }
}

void CtrlJogImgWgt::connectEvent()
{
    for (int k = 0; k < kButtonCount; ++k) {
        // Qt emits released before clicked, so an ordinary click gives startPressJog, stopPressJog
        // and then clickJog.
        connect(m_buttons[k], &QAbstractButton::clicked, [this, k] { emit clickJog(k); });
        connect(m_buttons[k], &QAbstractButton::pressed, [this, k] {
            m_holding = true;
            emit startPressJog(k);
        });
        connect(m_buttons[k], &QAbstractButton::released, [this] { endHold(); });
    }
    auto* coms = Singleton<MultiComMgr>::instance();
    auto* ui = Singleton<UiStateMgr>::instance();
    connect(coms, &MultiComMgr::datInfoUpdatedCurrent, this, [this, coms, ui] {
        setImgLayout(coms->datCurrent().info.machineId, ui->fontSize());
    });
    connect(ui, &UiStateMgr::fontSizeChanged, this,
            [this, ui](int size) { setImgLayout(ui->machineId(), size); });
}

void CtrlJogImgWgt::endHold()
{
    if (!m_holding)
        return;
    // Cleared before the signal goes out, so a slot that hides the pad and so comes back here
    // emits no second stop.
    m_holding = false;
    emit stopPressJog();
}

void CtrlJogImgWgt::paintEvent(QPaintEvent* e)
{
    // A plain QWidget subclass does not paint its style sheet's border image by itself; drawing
    // PE_Widget does it.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(e);
}

void CtrlJogImgWgt::hideEvent(QHideEvent* e)
{
    // A release may still reach a hidden button; it must not count as a click, which in
    // step mode would move the printer after the panel closed.
    for (ImgPushBtn* b : m_buttons)
        b->setDown(false);
    // setDown(false) emits no released signal, so the hold has to be ended by hand.
    endHold();
    QWidget::hideEvent(e);
}
