#pragma once

#include <QRect>
#include <QStackedWidget>

#include <array>

class OverlayMenu;
class QMenuBar;
class QSpacerItem;
class WizardWgt;

// The first-use guide: a translucent layer over the overlay panel, at the panel's origin
// and size, that walks through the panel in three picture pages and outlines the part of
// the panel each page talks about. Page 0 is empty and hides the guide. While the guide is
// shown, no click or wheel turn reaches the 3D view.
class WizardMenu : public QStackedWidget
{
    Q_OBJECT

public:
    WizardMenu(QMenuBar* menuBar, OverlayMenu* overlay);

    // Guide page 1, 2 or 3.
    WizardWgt* guidePage(int page) const { return m_guidePages[page - 1]; }
    // The outlined rectangle of the current page, in the guide's coordinates; empty on
    // pages 0 and 3 and while the panel shows nothing to outline there.
    QRect highlightRect() const;

public slots:
    // The visibility follows queued, after the page has changed.
    void setCurrentIndex(int idx);
    void onFontSizeChanged(int size, int* pixels);
    // Room for placing the pages by the panel's texts; they need nothing so far.
    void onTexPosChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void setupLayout();
    void connectEvent();
    void queueTexPos();
    // The panel's rectangle a page points at, in the panel's parent's coordinates.
    QRect panelRect(int page) const;

    QMenuBar* m_menuBar;
    OverlayMenu* m_overlay;
    std::array<QWidget*, 4> m_pages{};
    std::array<WizardWgt*, 3> m_guidePages{};
    QSpacerItem* m_page1Side = nullptr;
    QSpacerItem* m_page2Top = nullptr;
    QSpacerItem* m_page3Top = nullptr;
    int m_page3BaseOffset = 64;
    int m_page3BaseTopMargin = 9;
};
