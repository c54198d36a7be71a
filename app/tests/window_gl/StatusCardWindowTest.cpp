// The status cards in the real main window: a card's edit button opens the on-board
// preferences of that card's printer, whichever printer is current.
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/TaskMgr.h"
#include "back/printer/MultiComMgr.h"
#include "overlay/OverlayMenu.h"
#include "printerui/BoardPrefDlg.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusDlg.h"
#include "widgets/ImgPushBtn.h"
#include "window/MainWindow.h"

#include "TcpFront.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }

struct NamedPrinter
{
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    explicit NamedPrinter(const std::string& name) { printer.set_name(name); }
};

int openUp(const NamedPrinter& p)
{
    connections()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    std::vector<int> ids;
    connections()->getConnections(ids);
    const int id = ids.back();
    EXPECT_TRUE(waitUntil([id] { return connections()->isUp(id); }));
    return id;
}

ImgPushBtn* editButton(MStatusWgt* card)
{
    auto* grid = qobject_cast<QGridLayout*>(card->layout());
    return qobject_cast<ImgPushBtn*>(grid->itemAtPosition(0, 0)->layout()->itemAt(2)->widget());
}

} // namespace

TEST(StatusCardWindowTest, EditButtonOpensThePreferencesOfItsOwnPrinter)
{
    windowApp();
    ScopedComEnv env;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    NamedPrinter first("First"), second("Second");
    const int a = openUp(first);
    const int b = openUp(second);
    ASSERT_EQ(connections()->getCurrentConnection(), a);

    auto* list = window->overlay()->findChild<MultiMStatusDlg*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->card(b), nullptr);
    QString shownName;
    ModalAnswer answer([&](QWidget* w) {
        auto* dlg = qobject_cast<BoardPrefDlg*>(w);
        if (!dlg)
            return false;
        shownName = dlg->findChild<QLineEdit*>()->text();
        QTimer::singleShot(0, dlg, &QDialog::reject);
        return true;
    });
    editButton(list->card(b))->click();
    ASSERT_TRUE(waitUntil([&] { return answer.answered() && !window->findChild<BoardPrefDlg*>()->isVisible(); }));
    EXPECT_EQ(shownName, QStringLiteral("Second"));

    connections()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    Singleton<TaskMgr>::instance()->exit(-1);
    window.reset();
}
