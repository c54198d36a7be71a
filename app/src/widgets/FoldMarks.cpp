/*
 * Sits as an event filter on a fold button and its panel, and paints the mark over the button
 * while the panel is hidden. Nothing is cached: told() asks FieldNote at each paint and tooltip,
 * so after a field's note changes, follow() has to redraw the buttons of the panels around it.
 */
#include "widgets/FoldMarks.h"

#include "widgets/FieldNote.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

// The panel owns the object, which is how of() finds it and why it goes when the panel does.
FoldMarks::FoldMarks(QAbstractButton* button, QWidget* panel) : QObject(panel), m_button(button), m_panel(panel)
{
    button->installEventFilter(this);
    panel->installEventFilter(this);
}

// One object serves a panel, so a second call for the same panel changes nothing, even with
// another button.
void FoldMarks::watch(QAbstractButton* button, QWidget* panel)
{
    if (!of(panel))
        new FoldMarks(button, panel);
}

FoldMarks* FoldMarks::of(const QWidget* panel)
{
    return panel->findChild<FoldMarks*>(QString(), Qt::FindDirectChildrenOnly);
}

void FoldMarks::follow(QWidget* field)
{
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget())
        if (FoldMarks* marks = of(w); marks && marks->m_button)
            marks->m_button->update();
}

QAbstractButton* FoldMarks::buttonOf(const QWidget* field)
{
    // The innermost fold whose button is shown: a button inside a folded panel is not.
    for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
        const FoldMarks* marks = of(w);
        if (marks && marks->folded() && marks->m_button->isVisible())
            return marks->m_button;
    }
    return nullptr;
}

// isHidden() asks about the panel itself: inside a hidden window or a closed outer fold, an open
// panel still counts as unfolded.
bool FoldMarks::folded() const { return m_panel && m_button && m_panel->isHidden(); }

QString FoldMarks::told() const
{
    return folded() ? FieldNote::toldWithin(m_panel) : QString();
}

bool FoldMarks::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_button || !m_panel)
        return false;
    if (watched == m_panel) {
        // Folded or unfolded: the button stands for the panel's fields, or no longer.
        if (e->type() == QEvent::Hide || e->type() == QEvent::Show)
            m_button->update();
        return false;
    }
    switch (e->type()) {
    case QEvent::Paint:
        if (told().isEmpty())
            break;
        // Over the button as it draws itself.
        watched->event(e);
        {
            QPainter painter(m_button);
            FieldNote::paintMark(painter, m_button->rect());
        }
        // Calling event() directly passes no filters, so the button has painted once; true stops a
        // second paint that would cover the mark.
        return true;
    case QEvent::ToolTip: {
        const QString text = told();
        if (text.isEmpty())
            break;
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, m_button);
        return true;
    }
    default:
        break;
    }
    return false;
}
