#include "widgets/FieldNote.h"

#include "back/TextMgr.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QTextLayout>

#include <algorithm>

namespace {

// The layout that holds `w` among its items, at `index`; searched from `layout` down.
QLayout* holder(QLayout* layout, const QWidget* w, int& index)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            index = i;
            return layout;
        }
        if (QLayout* found = holder(item->layout(), w, index))
            return found;
    }
    return nullptr;
}

// `text` in lines of at most `width` pixels, broken where the script allows it.
QString broken(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

FieldNote::FieldNote(QWidget* field) : QLabel(field), m_field(field)
{
    // A child of the field until laid out, so that it never shows as a window of its own.
    hide();
    setTextFormat(Qt::PlainText);
    field->installEventFilter(this);
}

FieldNote* FieldNote::of(QWidget* field)
{
    // Laid out, the note is a child of the field's window, not of the field.
    for (FieldNote* note : field->window()->findChildren<FieldNote*>()) {
        if (note->m_field == field)
            return note;
    }
    return new FieldNote(field);
}

void FieldNote::refuse(const QString& message)
{
    m_refusal = message;
    follow();
}

void FieldNote::taken()
{
    m_refusal.clear();
    follow();
}

void FieldNote::setFollowing(const QString& text)
{
    m_following = text;
    follow();
}

void FieldNote::setLineWidth(int pixels)
{
    m_lineWidth = pixels;
    follow();
}

void FieldNote::follow()
{
    QStringList lines;
    if (!m_refusal.isEmpty())
        lines << TextMgr::ts(TextId{827}).arg(m_refusal);
    if (!m_following.isEmpty())
        lines << m_following;
    const bool shown = !lines.isEmpty() && m_field && !m_field->isHidden();
    if (shown && parentWidget() == m_field)
        placeUnderField();
    // Its lines are its own: a window grows for them, where it keeps its height for wrapped ones.
    // They are measured in the font a style sheet of the panel gives.
    ensurePolished();
    setText(broken(lines.join(QLatin1Char('\n')), font(), lineWidth()));
    // Sized for a place laid out by hand; a layout sizes it again.
    adjustSize();
    setVisible(shown);
}

int FieldNote::lineWidth() const
{
    if (m_lineWidth > 0)
        return m_lineWidth;
    // No wider than the room right of the field's start in a panel of a fixed width (a pop-up
    // over the view), which would cut the lines off.
    const int character = fontMetrics().averageCharWidth();
    int room = 40 * character;
    for (QWidget* w = m_field ? m_field->parentWidget() : nullptr; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->maximumWidth() < QWIDGETSIZE_MAX)
            room = std::min(room, w->maximumWidth() - m_field->mapTo(w, QPoint()).x() - 2 * character);
    }
    return std::max(room, 16 * character);
}

void FieldNote::placeUnderField()
{
    QWidget* host = m_field->parentWidget();
    int index = -1;
    QLayout* layout = host ? holder(host->layout(), m_field, index) : nullptr;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!grid && !box) {
        // Laid out by hand: under the field all the same.
        if (host) {
            setParent(host);
            move(m_field->geometry().bottomLeft());
        }
        return;
    }
    if (!box || !placeUnderRow(box))
        placeInColumn(layout, index);
}

void FieldNote::placeInColumn(QLayout* layout, int index)
{
    // A field that does not grow keeps its width over a longer note.
    Qt::Alignment align = layout->itemAt(index)->alignment();
    if (!align && !(m_field->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag))
        align = Qt::AlignLeft;
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, col = 0, rows = 1, cols = 1;
        grid->getItemPosition(index, &row, &col, &rows, &cols);
        delete grid->takeAt(index);
        grid->addLayout(column, row, col, rows, cols);
    } else {
        auto* box = static_cast<QBoxLayout*>(layout);
        const int stretch = box->stretch(index);
        delete box->takeAt(index);
        box->insertLayout(index, column, stretch);
    }
    column->addWidget(m_field, 0, align);
    column->addWidget(this);
}

bool FieldNote::placeUnderRow(QBoxLayout* row)
{
    // A row of a column (a label, the field, more fields): the note goes under the whole row,
    // from the field's start, and leaves the row's other fields where they are.
    auto* column = qobject_cast<QBoxLayout*>(row->parent());
    const bool across = row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft;
    if (!across || !column || column->direction() != QBoxLayout::TopToBottom)
        return false;
    for (int i = 0; i < column->count(); ++i) {
        if (column->itemAt(i)->layout() == row) {
            column->insertWidget(i + 1, this);
            setIndent(std::max(0, m_field->geometry().left() - row->geometry().left()));
            return true;
        }
    }
    return false;
}

bool FieldNote::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_field) {
        // A window closed and opened again starts without the entries it did not take.
        if (e->type() == QEvent::Hide && m_field->window()->isHidden())
            m_refusal.clear();
        if (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent || e->type() == QEvent::Hide)
            follow();
    }
    return QLabel::eventFilter(watched, e);
}
