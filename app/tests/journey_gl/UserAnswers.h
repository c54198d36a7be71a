#pragma once

// What a user does with the windows the program puts in the way: the machine choice and
// the guide of a fresh start, file dialogs, message boxes and list boxes.

#include "Journey.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "overlay/WizardMenu.h"
#include "overlay/WizardWgt.h"
#include "printerui/MSelectDlg.h"
#include "widgets/ImgPushBtn.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace journey {

// A question about loaded models: it names them above the question.
inline QString aboutModels(const QString& names, int textId)
{
    return names + QStringLiteral("\n\n") + TextMgr::ts(TextId{textId});
}

// A message box whose text starts with `boxText`: clicks the button `pick` finds in it, after
// the road's picture `snap` of the box waiting, when one is named.
inline ModalAnswer::Action onBox(const QString& boxText, std::function<QAbstractButton*(QMessageBox*)> pick,
                                 Road* road = nullptr, const QString& snap = {})
{
    return [boxText, pick, road, snap](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* button = box && box->text().startsWith(boxText) ? pick(box) : nullptr;
        if (!button)
            return false;
        if (road)
            road->snap(snap);
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    };
}

// The button labelled `label` of the box showing `boxText`.
inline ModalAnswer::Action clickOn(const QString& boxText, const QString& label, Road* road = nullptr,
                                   const QString& snap = {})
{
    return onBox(
        boxText,
        [label](QMessageBox* box) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == label)
                    return b;
            return nullptr;
        },
        road, snap);
}

// The standard button `button` of the box showing `boxText`.
inline ModalAnswer::Action pressOn(const QString& boxText, QMessageBox::StandardButton button,
                                   Road* road = nullptr, const QString& snap = {})
{
    return onBox(boxText, [button](QMessageBox* box) { return box->button(button); }, road, snap);
}

// The machine choice of a fresh settings folder: the user takes `machine` from the list and
// confirms; `first` sees the choice before that (to picture it or read it).
inline ModalAnswer::Action takeMachine(const QString& machine, std::function<void(MSelectDlg*)> first = {})
{
    return [machine, first](QWidget* w) {
        auto* dlg = qobject_cast<MSelectDlg*>(w);
        if (!dlg)
            return false;
        if (first)
            first(dlg);
        QComboBox* box = dlg->machineBox();
        const int index = box->findText(machine);
        EXPECT_GE(index, 0) << machine.toStdString() << " is in the list";
        box->setCurrentIndex(index);
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->isVisible())
                QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
        return true;
    };
}

// A fresh settings folder asks for the machine, then opens the guide: the user takes the KIV
// and closes the guide at once.
inline void startPastTheGuide(std::unique_ptr<MainWindow>& window)
{
    ModalAnswer choice(takeMachine(QStringLiteral("KIV")));
    window = startMainWindow();
    ASSERT_TRUE(waitUntil([&] { return choice.answered(); })) << "the machine choice was shown";
    ASSERT_TRUE(waitUntil([] { return Singleton<UiStateMgr>::instance()->machineId() == 9; }))
        << "the KIV is the current machine";
    ASSERT_TRUE(waitUntil([&] { return window->guide()->isVisible(); })) << "the guide follows the choice";
    WizardWgt* page = window->guide()->guidePage(window->guide()->currentIndex());
    click(page->findChild<ImgPushBtn*>());
    ASSERT_TRUE(waitUntil([&] { return !window->guide()->isVisible(); }));
}

// Chooses the entry `item` of a list box as a user does: opens it with a click, walks the
// open list with the arrow keys to the entry and confirms it.
inline void chooseInList(QComboBox* list, const QString& item)
{
    click(list);
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(waitUntil([view] { return view->isVisible(); })) << "the list opened";
    const int wanted = list->findText(item);
    ASSERT_GE(wanted, 0) << item.toStdString();
    for (int moves = 0; view->currentIndex().row() != wanted && moves < list->count(); ++moves)
        QTest::keyClick(view, view->currentIndex().row() < wanted ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([view] { return !view->isVisible(); })) << "the list closed";
    EXPECT_EQ(list->currentText(), item);
}

// The visible button labelled `label` inside `in`, or none.
inline QPushButton* buttonLabelled(QWidget* in, const QString& label)
{
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == label)
            return b;
    return nullptr;
}

} // namespace journey
