/*
 * Ties the visibility of a target widget to the button's checked state. A connection signal checks
 * or unchecks the button, the toggled signal then shows or hides the target, and a click takes the
 * same path. Painting asks the connection count afresh, so the unconnected picture needs no state
 * of its own.
 */
#include "printerui/MultiMStatusBtn.h"

#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/StatusImages.h"
#include "widgets/FontPreset.h"

namespace {

UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }

QString image(const char* state)
{
    initStatusImages();
    return statusImage("connected", state);
}

} // namespace

// The base class is built before m_unconnected, so its image() calls have run initStatusImages by
// the time statusImage is called directly.
MultiMStatusBtn::MultiMStatusBtn(QWidget* target)
    : ImgPushBtn(32, 32, image(""), image("Press"), image("Hover"), QString()), m_target(target),
      m_unconnected(statusImage("unconnected"))
{
    setEnabled(false);
    setCheckable(true);
    MultiComMgr* com = Singleton<MultiComMgr>::instance();
    connect(com, SIGNAL(connectStateChanged(int, bool)), this, SLOT(onConnectStateChanged(int, bool)));
    connect(uiState(), SIGNAL(fontSizeChanged(int, int*, QObject*)), this, SLOT(onFontSizeChanged(int)));
    connect(this, SIGNAL(toggled(bool)), this, SLOT(onMStatusVisibleChanged()));
    onFontSizeChanged(uiState()->fontSize());
}

void MultiMStatusBtn::onConnectStateChanged(int, bool succeed)
{
    if (succeed) {
        setEnabled(true);
        // Each new connection shows the target again, even if the user had hidden it; if already
        // checked, no toggled signal follows.
        setChecked(true);
    } else if (Singleton<MultiComMgr>::instance()->getConnectionCnt() == 0) {
        setEnabled(false);
        setChecked(false);
    }
    // The picture depends on the connection count too, which can change without the checked state
    // changing.
    update();
}

void MultiMStatusBtn::onFontSizeChanged(int size)
{
    static const std::array<int, 3> kSides = {32, 48, 64};
    const int side = byPreset(kSides, size);
    setFixedSize(side, side);
}

// In every mode: a print may be running whatever the user edits, and its card holds its
// progress and its Abort.
void MultiMStatusBtn::onMStatusVisibleChanged() { m_target->setVisible(isChecked()); }

void MultiMStatusBtn::paintEvent(QPaintEvent*)
{
    if (Singleton<MultiComMgr>::instance()->getConnectionCnt() == 0)
        ImgSet::paintPixmap(this, m_unconnected);
    else
        m_images.paint(this, isChecked() ? ImgSet::Press : m_images.current());
}
