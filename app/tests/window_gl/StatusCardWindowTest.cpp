// The status cards in the real main window: a card's edit button opens the on-board
// preferences of that card's printer, whichever printer is current; the cards of a running
// print stay at hand whatever the user opens and in every mode.
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "overlay/OverlayMenu.h"
#include "printerui/BoardPrefDlg.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusBtn.h"
#include "printerui/MultiMStatusDlg.h"
#include "widgets/FittedLabel.h"
#include "widgets/ImgPushBtn.h"
#include "window/MainWindow.h"

#include "PrintFileFixtures.h"
#include "TcpFront.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTextDocumentFragment>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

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

// A printer file of a few square layers.
QString writePrintFile(const QString& path)
{
    std::string g = ";layer:0.5\n";
    for (int l = 1; l <= 5; ++l)
        g += "G1 Z" + std::to_string(0.5 * l) + " F1200\nG1 X-20 Y-20\nG1 X20 Y-20 E" + std::to_string(l) + "\n";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(graph::test::gxBytes(g, 100, 100, 0)));
    return path;
}

// Whether the user sees the card whole inside the window's panel: the list shown at the
// card's height, the card not cut off.
bool cardReachable(MainWindow& window, int id)
{
    QCoreApplication::processEvents();
    auto* list = window.overlay()->findChild<MultiMStatusDlg*>();
    MStatusWgt* card = list ? list->card(id) : nullptr;
    return card && list->isVisible() && card->isVisible() && card->height() > 0
           && card->visibleRegion().boundingRect() == card->rect()
           && window.overlay()->rect().contains(list->geometry());
}

std::string where(MainWindow& window)
{
    auto* list = window.overlay()->findChild<MultiMStatusDlg*>();
    const QRect r = list->geometry();
    return "mode " + std::to_string(uiState()->uiMode()) + ", list " + (list->isVisible() ? "shown" : "hidden")
           + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
           + std::to_string(r.height());
}

// Opens a file as the menu does, after its dialog, and waits for the load to end.
void openFile(const QString& path)
{
    int stopped = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &counter, [&stopped] { ++stopped; });
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes)); // "put it on the plate?"
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
    ASSERT_TRUE(waitUntil([&stopped] { return stopped > 0; }));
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

// The card of a running print stays in view after every file opened from the preview and in
// every mode, and the printer button hides and shows it there.
TEST(StatusCardWindowTest, ARunningPrintKeepsItsCardAfterEveryFileAndInEveryMode)
{
    windowApp();
    ScopedComEnv env;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    NamedPrinter p("Busy");
    p.printer.set_print_rate(1);
    p.printer.set_progress(30, 1000000);
    p.printer.set_state("BUILDING_FROM_SD", "MOVING");
    const int id = openUp(p);
    auto* button = window->overlay()->findChild<MultiMStatusBtn*>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << where(*window);
    QTemporaryDir dir;

    openFile(writePrintFile(dir.filePath(QStringLiteral("cone.gx"))));
    ASSERT_EQ(uiState()->uiMode(), 1);
    EXPECT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << "the preview: " << where(*window);
    openFile(writePrintFile(dir.filePath(QStringLiteral("box.gx"))));
    EXPECT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << "a print file over the preview: " << where(*window);
    openFile(writeBoxFile(dir.filePath(QStringLiteral("box.stl"))));
    EXPECT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << "a model: " << where(*window);

    for (int mode : {2, 0, 3, 0, 4, 0, 1}) {
        uiState()->setUiMode(mode, window.get());
        EXPECT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << where(*window);
        button->click();
        EXPECT_TRUE(waitUntil([&] { return !window->overlay()->findChild<MultiMStatusDlg*>()->isVisible(); }))
            << "the button hides it: " << where(*window);
        button->click();
        EXPECT_TRUE(waitUntil([&] { return cardReachable(*window, id); })) << "the button shows it: " << where(*window);
    }
    EXPECT_TRUE(connections()->isUp(id));
    EXPECT_EQ(p.printer.machine_status(), "BUILDING_FROM_SD") << "the print goes on";

    connections()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    tasks()->exit(-1);
    window.reset();
}

// At the window's least width a printer's whole name is read on its card: shortened in the middle
// within the room its card leaves it before the pencil, its beginning and end kept, whole in its
// tooltip; and the card panel is as wide as it was for a short name.
TEST(StatusCardWindowTest, ALongNameIsShortenedWithinItsCardAtTheLeastWidth)
{
    windowApp();
    ScopedComEnv env;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->resize(window->minimumSize());
    ASSERT_TRUE(waitUntil([&] { return window->width() == window->minimumWidth(); }));
    const std::string longName = "Workshop printer on the second floor beside the laser cutter";
    ASSERT_EQ(longName.size(), 60u);
    NamedPrinter shortOne("Bench"), longOne(longName);
    const int s = openUp(shortOne);
    ASSERT_TRUE(waitUntil([&] { return cardReachable(*window, s); })) << where(*window);
    auto* list = window->overlay()->findChild<MultiMStatusDlg*>();
    const int shortWidth = list->width();
    const int l = openUp(longOne);
    ASSERT_TRUE(waitUntil([&] { return cardReachable(*window, l); })) << where(*window);
    QCoreApplication::processEvents();

    EXPECT_EQ(list->width(), shortWidth) << "the long name widens no card";
    for (const int id : {s, l}) {
        MStatusWgt* card = list->card(id);
        auto* grid = qobject_cast<QGridLayout*>(card->layout());
        auto* name = qobject_cast<FittedLabel*>(grid->itemAtPosition(0, 0)->layout()->itemAt(0)->widget());
        ASSERT_NE(name, nullptr);
        const QString whole = connections()->dat(id).info.name;
        const QString shown = name->text();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(name->fontMetrics().horizontalAdvance(shown), name->contentsRect().width());
        EXPECT_LT(name->geometry().right(), editButton(card)->geometry().left()) << "not under the pencil";
        EXPECT_LE(card->geometry().right(), list->width());
        EXPECT_EQ(QTextDocumentFragment::fromHtml(name->toolTip()).toPlainText(), whole);
        if (id == s) {
            EXPECT_EQ(shown, whole);
        } else {
            EXPECT_TRUE(shown.contains(QChar(0x2026)));
            EXPECT_TRUE(shown.startsWith(QLatin1String("Work")));
            EXPECT_TRUE(shown.endsWith(QLatin1String("ter")));
        }
    }
    EXPECT_LE(list->geometry().right(), window->overlay()->width());

    connections()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    tasks()->exit(-1);
    window.reset();
}
