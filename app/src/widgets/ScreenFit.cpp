#include "widgets/ScreenFit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A window manager puts a title bar above each window, outside the window's own geometry.
constexpr int kTitleBar = 32;

const char* const kPageName = "screenFitPage";
// The size the page needed when its dialog was last fitted.
const char* const kFittedTo = "screenFitNeed";

QScreen* screenOf(const QWidget* w)
{
    if (!w)
        return QGuiApplication::primaryScreen();
    if (const QWidget* top = w->window(); top && top->windowHandle() && top->windowHandle()->screen())
        return top->windowHandle()->screen();
    if (QScreen* s = QGuiApplication::screenAt(w->geometry().center()))
        return s;
    return QGuiApplication::primaryScreen();
}

// The dialog's scroll area, made on the first call: the dialog's layout with all its widgets
// moves onto a page inside it, which never shrinks below what its texts need.
QScrollArea* scrollArea(QDialog* dlg)
{
    if (auto* page = dlg->findChild<QWidget*>(QLatin1String(kPageName)))
        return qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
    QLayout* content = dlg->layout();
    if (!content)
        return nullptr;
    QList<QWidget*> shown;
    for (QWidget* w : dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!w->isWindow() && !w->isHidden())
            shown << w;
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(kPageName));
    // Takes the layout and reparents its widgets to the page, which hides them; they show
    // again at once, not a turn of the event loop later: a widget hidden meanwhile would
    // miss its hide event when the dialog closes.
    page->setLayout(content);
    content->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    auto* outer = new QVBoxLayout(dlg);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    for (QWidget* w : shown)
        if (w->parentWidget() == page)
            w->show();
    if (dlg->isVisible())
        area->show();
    return area;
}

// A window being shown is placed by its own show event, over its parent and inside the
// screen; one already shown is moved back inside when it grew out of it.
void place(QWidget* w, bool move)
{
    if (move && !ScreenFit::freeArea(w).contains(w->frameGeometry()))
        w->move(ScreenFit::inside(w, w->geometry()).topLeft());
}

// The wheel over a number field or list that is not being edited scrolls the page that
// holds it, as it would outside a scroll area, instead of changing its value unseen.
bool scrollsPage(QObject* watched, QEvent* e)
{
    auto* field = qobject_cast<QWidget*>(watched);
    if (!field || field->hasFocus() || !(qobject_cast<QAbstractSpinBox*>(field) || qobject_cast<QComboBox*>(field)))
        return false;
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        if (w->objectName() != QLatin1String(kPageName))
            continue;
        auto* area = qobject_cast<QScrollArea*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
        if (!area)
            return false;
        QApplication::sendEvent(area->verticalScrollBar(), e);
        return true;
    }
    return false;
}

QSize pageNeed(QWidget* page) { return page->sizeHint().expandedTo(page->minimumSizeHint()); }

// The dialog whose page `port` shows, where `port` is the viewport of a dialog's scroll area
// and the page needs another size than the dialog was last fitted to. Fitting sets the page's
// least size, which asks the viewport again: a page that needs the same size asks for nothing.
QDialog* dialogOfPort(QObject* port)
{
    auto* w = qobject_cast<QWidget*>(port);
    auto* area = w ? qobject_cast<QScrollArea*>(w->parentWidget()) : nullptr;
    QWidget* page = area && area->viewport() == w ? area->widget() : nullptr;
    if (!page || page->objectName() != QLatin1String(kPageName)
        || pageNeed(page) == page->property(kFittedTo).toSize())
        return nullptr;
    return qobject_cast<QDialog*>(area->window());
}

} // namespace

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) {}

QRect ScreenFit::freeArea(const QWidget* w)
{
    return screenOf(w)->availableGeometry().adjusted(0, kTitleBar, 0, 0);
}

QSize ScreenFit::bounded(const QWidget* w, QSize size) { return size.boundedTo(freeArea(w).size()); }

QRect ScreenFit::inside(const QWidget* w, QRect rect)
{
    const QRect free = freeArea(w);
    rect.setSize(rect.size().boundedTo(free.size()));
    rect.moveLeft(std::clamp(rect.left(), free.left(), free.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), free.top(), free.bottom() + 1 - rect.height()));
    return rect;
}

void ScreenFit::fit(QDialog* dlg, bool move)
{
    const QRect free = freeArea(dlg);
    if (QLayout* l = dlg->layout())
        l->activate();
    const QSize need = dlg->sizeHint().expandedTo(dlg->minimumSize());
    const bool scrolled = dlg->findChild<QWidget*>(QLatin1String(kPageName)) != nullptr;
    if (!scrolled && need.width() <= free.width() && need.height() <= free.height()) {
        // Shown again after the font grew, the window keeps its old size unless told.
        QSize size = dlg->size().expandedTo(need);
        if (QLayout* l = dlg->layout(); l && l->hasHeightForWidth())
            size.setHeight(std::max(size.height(), l->totalHeightForWidth(size.width())));
        size = size.boundedTo(free.size()).boundedTo(dlg->maximumSize());
        if (size != dlg->size())
            dlg->resize(size);
        place(dlg, move);
        return;
    }
    QScrollArea* area = scrollArea(dlg);
    if (!area)
        return;
    QWidget* page = area->widget();
    // Measured afresh: the least size of an earlier fit would keep the page as wide as then.
    page->setMinimumSize(0, 0);
    page->layout()->activate();
    const QSize pageSize = pageNeed(page);
    page->setProperty(kFittedTo, pageSize);
    page->setMinimumSize(pageSize);
    // The whole page where the screen has room; scroll bars take room only where it has not.
    const int bar = dlg->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    QSize want = pageSize;
    if (want.height() > free.height())
        want.rwidth() += bar;
    if (want.width() > free.width())
        want.rheight() += bar;
    want = want.boundedTo(free.size());
    dlg->setMinimumSize(want);
    dlg->setMaximumSize(free.size());
    area->setMinimumSize(want);
    dlg->setMinimumSize(0, 0);
    dlg->resize(want);
    place(dlg, move);
}

void ScreenFit::refit(QDialog* dlg)
{
    if (!dlg->findChild<QWidget*>(QLatin1String(kPageName)))
        dlg->adjustSize();
    // One the window system shows already is moved back inside the screen; one being shown is
    // placed by its own show event, which a move now would keep from placing it.
    fit(dlg, dlg->isVisible() && dlg->testAttribute(Qt::WA_Mapped));
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Wheel && scrollsPage(watched, e))
        return true;
    if (e->type() == QEvent::Show || (e->type() == QEvent::LayoutRequest)) {
        auto* dlg = qobject_cast<QDialog*>(watched);
        // A page whose rows were shown or hidden asks its scroll area's viewport, not the
        // dialog, for a new size.
        if (!dlg && e->type() == QEvent::LayoutRequest)
            dlg = dialogOfPort(watched);
        if (dlg && dlg->isWindow() && dlg->isVisible() && !dlg->property("screenFitBusy").toBool()) {
            dlg->setProperty("screenFitBusy", true);
            fit(dlg, e->type() != QEvent::Show);
            dlg->setProperty("screenFitBusy", false);
        }
    }
    return QObject::eventFilter(watched, e);
}
