#pragma once

#include "widgets/FieldNote.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// The refusal noted beside `field`, shown with the field; empty for none.
inline QString notedRefusal(QWidget* field) { return FieldNote::of(field)->refusal(); }

// The message boxes shown, also those drawn into a view with the panel they belong to.
inline QWidgetList boxesShown()
{
    QWidgetList shown;
    for (QWidget* w : QApplication::allWidgets()) {
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            shown << w;
    }
    return shown;
}

// The windows shown beside `main`, boxes drawn into its view included; the panels drawn into the
// view are no windows of their own: a refusal opens none.
inline QWidgetList windowsBeside(const QWidget* main)
{
    QWidgetList shown = boxesShown();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const bool panel = w->graphicsProxyWidget() && !w->parentWidget();
        if (w != main && w->isVisible() && !panel && w->windowType() != Qt::ToolTip && !shown.contains(w))
            shown << w;
    }
    return shown;
}

// What an entry in `field` told: the boxes that opened meanwhile, which a typed value never
// opens, and the refusal noted beside the field (none, or the entry's own).
inline QStringList toldFor(QWidget* field, const QStringList& boxes)
{
    QStringList told = boxes;
    const QString noted = notedRefusal(field);
    if (!noted.isEmpty())
        told << noted;
    return told;
}

// Where every widget of `window` but the notes lies, and the window's own size: what no note
// may change.
inline std::vector<std::pair<const QWidget*, QRect>> geometryOf(QWidget* window)
{
    std::vector<std::pair<const QWidget*, QRect>> places{{window, QRect(QPoint(), window->size())}};
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (!qobject_cast<const FieldNote*>(w) && w->isVisible())
            places.emplace_back(w, QRect(w->mapTo(window, QPoint()), w->size()));
    return places;
}

// The notes of `fields` that `window` shows, each with the place of its field, in the window's
// coordinates.
inline std::vector<std::pair<QRect, QRect>> notesShown(QWidget* window, const std::vector<QWidget*>& fields)
{
    std::vector<std::pair<QRect, QRect>> shown;
    for (QWidget* f : fields) {
        const FieldNote* n = FieldNote::of(f);
        if (n->isVisible())
            shown.emplace_back(QRect(n->mapTo(window, QPoint()), n->size()), QRect(f->mapTo(window, QPoint()), f->size()));
    }
    return shown;
}

// The notes of `fields` are shown inside `window`, none over another or over a noted field,
// each beside its own field, and clicks pass through them.
inline void expectNotesApart(QWidget* window, const std::vector<QWidget*>& fields)
{
    const auto shown = notesShown(window, fields);
    ASSERT_EQ(shown.size(), fields.size()) << "every note shown";
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QRect note = shown[i].first;
        const QRect field = shown[i].second;
        EXPECT_TRUE(QRect(QPoint(), window->size()).contains(note)) << "inside the window: note " << i;
        EXPECT_LT(note.top() - field.bottom(), 3 * field.height()) << "beside its field: " << i;
        EXPECT_LT(field.top() - note.bottom(), 3 * field.height()) << "beside its field: " << i;
        EXPECT_TRUE(FieldNote::of(fields[i])->testAttribute(Qt::WA_TransparentForMouseEvents));
        for (std::size_t j = 0; j < shown.size(); ++j) {
            EXPECT_FALSE(note.intersects(shown[j].second)) << "note " << i << " over field " << j;
            if (j != i)
                EXPECT_FALSE(note.intersects(shown[j].first)) << "notes " << i << " and " << j << " overlap";
        }
    }
}
