// The widget-building half of Utils: GUI thread only.
#include "utils/Utils.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <cstdarg>

namespace {

// The pointers of a list closed by a null pointer.
template <class T>
QVector<T*> collect(T* first, va_list args)
{
    // The first pointer is taken without a null check, so the list needs at least one widget. The
    // caller starts and ends the va_list.
    QVector<T*> out{first};
    while (T* next = va_arg(args, T*))
        out.append(next);
    return out;
}

// Every widget gets the fixed width of the widest among them, as `widthOf` measures it.
template <class T, class Measure>
void setCommonWidth(const QVector<T*>& widgets, Measure widthOf)
{
    int width = 0;
    for (T* w : widgets) {
        // A widget not shown yet has not taken the application's style sheet font.
        w->ensurePolished();
        width = std::max(width, widthOf(w));
    }
    // A second pass, since the widest is known only once all are measured. The width is fixed from
    // here on: after a change of text or font the widths must be set again.
    for (T* w : widgets)
        w->setFixedWidth(width);
}

} // namespace

void Utils::alignWgts(QLabel* first, ...)
{
    va_list args;
    va_start(args, first);
    const QVector<QLabel*> labels = collect(first, args);
    va_end(args);
    setCommonWidth(labels, [](QLabel* label) {
        // Texts 60 and 85 pixels wide give both labels 89.
        return QFontMetrics(label->font()).boundingRect(label->text()).width() + 4;
    });
}

void Utils::alignWgtWidths(QWidget* first, ...)
{
    va_list args;
    va_start(args, first);
    const QVector<QWidget*> widgets = collect(first, args);
    va_end(args);
    setCommonWidth(widgets, [](QWidget* w) { return w->sizeHint().width(); });
}

QBoxLayout* Utils::makeFrame(QWidget* parent, QBoxLayout::Direction direction)
{
    auto* frame = new QFrame;
    frame->setFrameStyle(QFrame::StyledPanel);
    // The outer layout is installed on the parent, which then owns the frame, so the parent must
    // not have a layout yet. The caller fills the returned inner layout.
    auto* outer = new QBoxLayout(direction, parent);
    outer->addWidget(frame);
    return new QBoxLayout(direction, frame);
}

QBoxLayout* Utils::newWgtsLayout(QWidget* w1, QWidget* w2, QBoxLayout::Direction direction)
{
    // The layout has no parent: the widgets are adopted only once the caller sets it on a widget
    // or adds it to a layout that has one.
    auto* layout = new QBoxLayout(direction);
    layout->addWidget(w1);
    layout->addWidget(w2);
    return layout;
}

QBoxLayout* Utils::newWgtsLayout(QWidget* w1, int spacing, QWidget* w2,
                                 QBoxLayout::Direction direction)
{
    auto* layout = new QBoxLayout(direction);
    layout->addWidget(w1);
    layout->addSpacing(spacing);
    layout->addWidget(w2);
    return layout;
}

QBoxLayout* Utils::newLblWgtsLayout(const QString& text, QWidget* widget,
                                    QBoxLayout::Direction direction)
{
    // The label is created without a parent and gets one together with the widget, when the layout
    // is installed.
    return newWgtsLayout(new QLabel(text), widget, direction);
}

QBoxLayout* Utils::newCenterWgtsLayout(QWidget* widget, QBoxLayout::Direction direction)
{
    auto* layout = new QBoxLayout(direction);
    // Set on the layout itself, not on the widget: the content is centred as a whole in the room
    // the layout is given.
    layout->setAlignment(Qt::AlignCenter);
    layout->addWidget(widget);
    return layout;
}
