#pragma once

#include <QObject>
#include <QRect>

class QDialog;
class QWidget;

// Keeps windows inside the screen they show on, whatever the font preset and the language:
// a dialog that would be larger than the screen's free area gets its page in a scroll area
// and the size of that area; any window is moved back inside the screen. Installed once
// on the application, it acts on every dialog that is a window of its own when it shows and
// when its layout asks for a new size.
class ScreenFit : public QObject
{
    Q_OBJECT

public:
    explicit ScreenFit(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* e) override;

    // The free area of the screen the widget shows on (the main screen for none), less a
    // window title bar's height.
    static QRect freeArea(const QWidget* w);
    // A size or a window rectangle bounded by that area.
    static QSize bounded(const QWidget* w, QSize size);
    static QRect inside(const QWidget* w, QRect rect);

    // Sizes the dialog for the screen; `move` also moves it back inside the screen.
    static void fit(QDialog* dlg, bool move);
    // Sizes the dialog anew for what it shows now, as small as that lets it be: after a part
    // of it was folded away or shown. A dialog that scrolls has its page measured again; the
    // size hint of its scroll area knows nothing of the page.
    static void refit(QDialog* dlg);
};
