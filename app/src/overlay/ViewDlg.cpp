/*
 * Shows six camera buttons in three rows, driven by one table of caption ids and GraphMgr methods.
 * The clicks go straight to GraphMgr, so the dialog keeps no record of the current view, and the
 * base dialog's default button leads to the home view.
 */
#include "overlay/ViewDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "utils/Utils.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Left and right button of each row.
struct View
{
    int text;
    void (GraphMgr::*set)();
};
// The order fixes the places: entries 2 and 3, left and right, form the second row. m_buttons uses
// the same index.
const std::array<View, 6> kViews = {{{75, &GraphMgr::setTopView},
                                     {76, &GraphMgr::setBottomView},
                                     {77, &GraphMgr::setLeftView},
                                     {78, &GraphMgr::setRightView},
                                     {79, &GraphMgr::setFrontView},
                                     {80, &GraphMgr::setBackView}}};

} // namespace

ViewDlg::ViewDlg() : EditDlg(TextId{101})
{
    // Taken by reference to fill the array itself; translate and setupLayout need the buttons.
    for (QPushButton*& b : m_buttons)
        b = new QPushButton;
    translate();
    setupLayout();
    connectEvent();
}

void ViewDlg::translate()
{
    setTitle(TextMgr::ts(TextId{36}));
    for (int i = 0; i < 6; ++i)
        m_buttons[i]->setText(TextMgr::ts(TextId{kViews[i].text}));
}

void ViewDlg::setupLayout()
{
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    for (int i = 0; i < 6; i += 2)
        column->addLayout(Utils::newWgtsLayout(m_buttons[i], m_buttons[i + 1], QBoxLayout::LeftToRight));
    column->addStretch(1);
    setConcentLayout(column);
    setContentVisible(true);
}

void ViewDlg::connectEvent()
{
    GraphMgr* gm = Singleton<GraphMgr>::instance();
    for (int i = 0; i < 6; ++i)
        connect(m_buttons[i], &QPushButton::clicked, gm, kViews[i].set);
    connect(this, &EditDlg::defBtnClicked, gm, &GraphMgr::setHomeView);
}

void ViewDlg::changeEvent(QEvent* e)
{
    // The captions are set by hand, so they must be fetched again here.
    if (e->type() == QEvent::LanguageChange)
        translate();
    EditDlg::changeEvent(e);
}
