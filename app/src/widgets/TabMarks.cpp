/*
 * Marks tabs by filtering the paint and tooltip events of their bar. follow() climbs from a field
 * through the tab widgets around it, gives each bar a filter where it has none and asks for a
 * repaint. No mark is stored: painting and tooltips ask FieldNote anew, so a changed note shows on
 * the tabs after the next repaint.
 */
#include "widgets/TabMarks.h"

#include "widgets/FieldNote.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

namespace {

// The index of the page of `tabs` that holds `field`; -1 for none.
int pageOf(const QTabWidget* tabs, const QWidget* field)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(field))
            return i;
    return -1;
}

} // namespace

TabMarks::TabMarks(QTabWidget* tabs) : QObject(tabs->tabBar()), m_tabs(tabs)
{
    tabs->tabBar()->installEventFilter(this);
}

void TabMarks::follow(QWidget* field)
{
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs || pageOf(tabs, field) < 0)
            continue;
        // The filter is a direct child of the bar, so further fields in the same tabs find it
        // here.
        if (!tabs->tabBar()->findChild<TabMarks*>(QString(), Qt::FindDirectChildrenOnly))
            new TabMarks(tabs);
        tabs->tabBar()->update();
    }
}

bool TabMarks::tabOf(const QWidget* field, QTabBar*& bar, int& index)
{
    // The innermost tabs shown whose page of the field is not: the tabs inside that page are
    // not shown either.
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        // With the field in inner tabs on outer page 1 while page 0 shows, the inner tabs are
        // passed over and the outer ones give index 1.
        if (!tabs || !tabs->isVisible())
            continue;
        const int page = pageOf(tabs, field);
        if (page >= 0 && page != tabs->currentIndex() && tabs->tabBar()->isVisible()) {
            bar = tabs->tabBar();
            index = page;
            return true;
        }
    }
    return false;
}

QString TabMarks::told(int index) const
{
    // Beside the tabs tabAt() gives -1, which has no page: the text stays empty and no tooltip is
    // shown here.
    const QWidget* page = m_tabs ? m_tabs->widget(index) : nullptr;
    return page ? FieldNote::toldWithin(page) : QString();
}

void TabMarks::paintMarks()
{
    QTabBar* bar = m_tabs->tabBar();
    QPainter painter(bar);
    for (int i = 0; i < bar->count(); ++i)
        if (!told(i).isEmpty())
            FieldNote::paintMark(painter, bar->tabRect(i));
}

bool TabMarks::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_tabs || watched != m_tabs->tabBar())
        return false;
    switch (e->type()) {
    case QEvent::Paint:
        // Over the tabs as the bar draws them.
        watched->event(e);
        paintMarks();
        // The direct event() call has drawn the bar already; passed on, the event would draw the
        // tabs again over the marks.
        return true;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QString text = told(m_tabs->tabBar()->tabAt(help->pos()));
        if (text.isEmpty())
            break;
        QToolTip::showText(help->globalPos(), text, m_tabs->tabBar());
        return true;
    }
    default:
        break;
    }
    return false;
}
