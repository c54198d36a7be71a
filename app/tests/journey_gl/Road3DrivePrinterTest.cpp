// Road 3: a user drives a printer on the network. The simulated printer answers discovery on
// loopback; the user connects from the Print menu, reads the status card, slices a box with
// printing after slicing, watches the upload, aborts the print from the card, heats the nozzle
// and moves the head from the control panel, and disconnects. Before connecting, asking to
// print with no printer only offers the connect dialog and prints nothing.
#include "Journey.h"
#include "../RefusalTexts.h"
#include "UserAnswers.h"
#include "../window_gl/WindowTestApp.h"

#include "back/GraphMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskBase.h"
#include "overlay/OverlayMenu.h"
#include "overlay/WizardMenu.h"
#include "overlay/WizardWgt.h"
#include "printerui/ConnectDlg.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/CtrlTempWgt.h"
#include "printerui/MSelectDlg.h"
#include "printerui/MStatusWgt.h"
#include "printerui/MultiMStatusDlg.h"
#include "printerui/PrintDlgAid.h"
#include "slice/SliceDlg.h"
#include "view/GraphicsView.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/ProgressBar.h"

#include "ComEnv.h"
#include "DiscoveryFront.h"
#include "TcpFront.h"
#include "UsbFake.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace journey;

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

const char kPrinterName[] = "Workshop";

// The simulated printer of the road: a KIV on loopback TCP that answers discovery queries
// at a group port of its own, so no other test's printer is listed and no query leaves the
// host. It prints slowly, so the print is still running when the user looks at it.
struct NetworkPrinter
{
    comsim::Printer printer{comsim::Model::OskaruIII};
    comsim::TcpFront tcp{printer};
    comsim::DiscoveryFront discovery{printer, tcp.port(), 0, "127.0.0.1"};
    NetworkPrinter()
    {
        printer.set_name(kPrinterName);
        printer.set_print_rate(500);
    }
    bool received(const std::string& line) const { return printer.wait_for_line(line, 10000); }
    // The nozzle's and the platform's temperature as a card shows them.
    QStringList temperatures()
    {
        const comsim::Printer::Temps t = printer.temperatures();
        return {QString::number(std::lround(t.t0)) + text(0), QString::number(std::lround(t.bed)) + text(0)};
    }
};

// A step taken while a modal window waits in its own event loop, pictured with that window on
// the screen. The road cannot stop from there: a fatal failure closes the window, and the step
// around it stops the road.
void stepInModal(Road& road, const QString& name, QDialog* modal, const std::function<void()>& body)
{
    try {
        road.step(name, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
            // The test's X server has no window manager to put a newly shown window on top:
            // one whose native window was made earlier stays beneath the others.
            modal->raise();
            body();
        });
    } catch (const RoadStopped&) {
        QTimer::singleShot(0, modal, &QDialog::reject);
    }
}

// A message box pictured while it waits, as `what` of the current step, then answered with
// `button`.
ModalAnswer::Action pictureAndPress(Road& road, const QString& what, QMessageBox::StandardButton button)
{
    return onDialog<QMessageBox>([&road, what, button](QMessageBox* box) {
        road.snap(what);
        click(box->button(button));
    });
}

// Clicks a button once the current event is over, so a modal wait it starts does not run
// inside the caller.
void clickLater(QAbstractButton* b)
{
    QTimer::singleShot(0, b, [b] { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); });
}

QListWidget* deviceList(ConnectDlg* dlg) { return dlg->findChild<QListWidget*>(QStringLiteral("devices")); }
QPushButton* dialogButton(ConnectDlg* dlg, const char* name) { return dlg->findChild<QPushButton*>(QLatin1String(name)); }

// Waits until the scan the connect dialog started lists a row with `row`; its index or -1.
int listedRow(ConnectDlg* dlg, const QString& row)
{
    QListWidget* list = deviceList(dlg);
    waitUntil([&] {
        return dialogButton(dlg, "rescan")->isEnabled() && !list->findItems(row, Qt::MatchExactly).isEmpty();
    });
    const auto found = list->findItems(row, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

MStatusWgt* statusCard(MainWindow& window, int id)
{
    auto* column = window.overlay()->findChild<MultiMStatusDlg*>();
    return column ? column->card(id) : nullptr;
}

// The overlay's widgets are drawn in the view's scene, an event or two after they change:
// drawn now, a picture shows them as they are.
void drawNow(MainWindow& window)
{
    window.view()->viewport()->repaint();
}

// The texts a user reads on a card.
QStringList shownTexts(QWidget* card)
{
    QStringList texts;
    for (QLabel* l : card->findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    return texts;
}

// Whether the card of `id` is shown whole, at the size of its rows, with all of `texts`. The
// column follows the rows a card shows an event after they change.
bool cardShows(MainWindow& window, int id, const QStringList& texts)
{
    MStatusWgt* card = statusCard(window, id);
    if (!card || !card->isVisible() || card->height() != card->sizeHint().height()
        || card->visibleRegion().boundingRect() != card->rect())
        return false;
    const QStringList shown = shownTexts(card);
    if (!std::all_of(texts.begin(), texts.end(), [&](const QString& t) { return shown.contains(t); }))
        return false;
    drawNow(window);
    return true;
}

std::string cardText(MainWindow& window, int id)
{
    MStatusWgt* card = statusCard(window, id);
    return card ? "card texts: " + shownTexts(card).join(QStringLiteral(" | ")).toStdString() : "no card";
}

// The card's visible image button with `tip`, or nullptr.
ImgPushBtn* cardButton(QWidget* card, const QString& tip)
{
    for (ImgPushBtn* b : card->findChildren<ImgPushBtn*>())
        if (b->isVisible() && b->toolTip() == tip)
            return b;
    return nullptr;
}

QPushButton* textButton(QWidget* parent, const QString& caption)
{
    for (QPushButton* b : parent->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == caption)
            return b;
    return nullptr;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Chooses an item of a combo box with the arrow keys, as a user at the keyboard does.
void chooseByKeys(QComboBox* box, const QString& item)
{
    const int wanted = box->findText(item);
    ASSERT_GE(wanted, 0) << item.toStdString();
    box->setFocus();
    for (int guard = box->count(); box->currentIndex() != wanted && guard > 0; --guard)
        QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(box->currentText(), item);
}

// Replaces a field's text by typing, as a user does after selecting it.
void typeInto(QLineEdit* field, const QString& value)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, value);
}

// Ends the program as the user's quit does, also when a step stopped the road; a question
// about unsaved work is answered No. The printer layer then forgets the simulated bus.
struct QuitAtEnd
{
    std::unique_ptr<MainWindow>& window;
    ~QuitAtEnd()
    {
        ModalAnswer keepNothing(ModalAnswer::press(QMessageBox::No));
        quit(window);
        com::com_env().usb = nullptr;
    }
};

} // namespace

TEST(Journey, Road3DrivePrinter)
{
    // The printer and the discovery address are there before the program starts, as for a
    // user who switched the printer on first. The USB bus is an empty simulated one.
    NetworkPrinter net;
    qputenv("STRATIVO_DISCOVERY", QByteArray("127.0.0.1:") + QByteArray::number(net.discovery.port()));
    comsim::UsbFake bus;
    com::com_env().usb = &bus;
    ASSERT_EQ(com::com_env().discovery.group_port, net.discovery.port()) << "discovery reads the address";
    app();
    Road road(QStringLiteral("3-drive-printer"));
    QTemporaryDir files(homeFolder() + QStringLiteral("/road3-XXXXXX"));
    const QString box = writeBoxFile(files.filePath(QStringLiteral("box.stl")));
    const QString printFile = files.filePath(QStringLiteral("box.gx"));
    const QString printerRow = QStringLiteral("%1 - IP: 127.0.0.1").arg(QLatin1String(kPrinterName));
    std::unique_ptr<MainWindow> window;
    const QuitAtEnd quitting{window};
    int id = -1;

    road.step(QStringLiteral("machine choice and guide"), [&] { startPastTheGuide(window); });

    road.step(QStringLiteral("box loaded"), [&] {
        ModalAnswer name(ModalAnswer::pasteFileName(box));
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("File"), text(46)}));
        ASSERT_TRUE(name.answered());
        ASSERT_TRUE(waitUntil([] { return Singleton<GraphMgr>::instance()->getModelCnt() == 1 && !tasks()->isBusy(); }));
        EXPECT_TRUE(window->overlay()->button(OverlayMenu::Print)->isEnabled());
    });

    // Printing asked for with no printer connected: the connect dialog is offered; closed
    // without a connection, the print box stays unticked and the dialog slices nothing.
    road.step(QStringLiteral("print without a printer"), [&] {
        bool stayedUnticked = false, offered = false;
        ModalAnswer sliceDlg(onDialog<SliceDlg>([&](SliceDlg* dlg) {
            ModalAnswer connect(onDialog<ConnectDlg>([&](ConnectDlg* c) {
                stepInModal(road, QStringLiteral("no printer: the connect dialog is offered"), c, [&] {
                    offered = true;
                    EXPECT_GE(listedRow(c, printerRow), 0) << "the printer is found but not chosen";
                });
                clickLater(dialogButton(c, "done"));
            }));
            QTest::mouseClick(&dlg->cfgWgt().printChk(), Qt::LeftButton);
            stepInModal(road, QStringLiteral("no printer: nothing to print on"), dlg, [&] {
                EXPECT_TRUE(connect.answered());
                stayedUnticked = !dlg->cfgWgt().printChk().isChecked();
                EXPECT_TRUE(dlg->isVisible()) << "the slicing dialog stays open";
            });
            clickLater(&dlg->cancelBtn());
        }));
        click(window->overlay()->button(OverlayMenu::Print));
        ASSERT_TRUE(waitUntil([&] { return sliceDlg.answered() && !visibleWindow<SliceDlg>(); }));
        EXPECT_TRUE(offered);
        EXPECT_TRUE(stayedUnticked) << "no printer, no printing after slicing";
        EXPECT_EQ(connections()->getConnectionCnt(), 0);
        EXPECT_FALSE(tasks()->isBusy());
        EXPECT_FALSE(QFileInfo::exists(printFile));
    });

    road.step(QStringLiteral("connect from the Print menu"), [&] {
        ModalAnswer answer(onDialog<ConnectDlg>([&](ConnectDlg* c) {
            int row = -1;
            stepInModal(road, QStringLiteral("the scan lists the printer"), c, [&] {
                row = listedRow(c, printerRow);
                ASSERT_GE(row, 0) << "the printer answered the scan";
            });
            if (row < 0)
                return;
            QListWidget* list = deviceList(c);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
            road.startClock();
            QTest::mouseClick(dialogButton(c, "connect"), Qt::LeftButton);
            EXPECT_TRUE(c->isVisible()) << "stays open for another printer";
            clickLater(dialogButton(c, "done"));
        }));
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Print"), text(6)}));
        ASSERT_TRUE(answer.answered());
        ASSERT_FALSE(visibleWindow<ConnectDlg>());
    });

    road.step(QStringLiteral("status card idle with temperatures"), [&] {
        const bool shown = road.waitTimed(QStringLiteral("connect-to-status"), [&] {
            id = connections()->getCurrentConnection();
            return cardShows(*window, id, QStringList{QLatin1String(kPrinterName), text(178)} + net.temperatures());
        });
        ASSERT_TRUE(shown) << cardText(*window, id);
        EXPECT_TRUE(window->action(Entry::DisconnectAll)->isEnabled());
    });

    // The upload's progress as the status bar shows it, sample by sample.
    QList<int> uploadShown;
    QObject watcher;
    QObject::connect(tasks(), &TaskMgr::taskUpdated, &watcher, [&](TaskBase* task, const TaskStatus&) {
        if (task == &PrintDlgAid::s_taskPrint)
            uploadShown << window->overlay()->findChild<ProgressBar*>()->value();
    });
    bool uploadEnded = false;
    // The bar shows a few reports a second and, as the upload ends, the last one it was given.
    QObject::connect(tasks(), &TaskMgr::taskStoped, &watcher, [&](TaskBase* task) {
        if (task != &PrintDlgAid::s_taskPrint)
            return;
        uploadEnded = true;
        uploadShown << window->overlay()->findChild<ProgressBar*>()->value();
    });

    road.step(QStringLiteral("slice with printing after slicing"), [&] {
        ModalAnswer sliceDlg(onDialog<SliceDlg>([&](SliceDlg* dlg) {
            stepInModal(road, QStringLiteral("print when slice done ticked"), dlg, [&] {
                QTest::mouseClick(&dlg->cfgWgt().printChk(), Qt::LeftButton);
                EXPECT_TRUE(dlg->cfgWgt().printChk().isChecked()) << "a printer is connected";
            });
            clickLater(&dlg->okBtn());
        }));
        // The clock starts as the user confirms the name: the run follows on its own.
        ModalAnswer name([&](QWidget* w) {
            const bool named = ModalAnswer::pasteFileName(printFile)(w);
            if (named)
                road.startClock();
            return named;
        });
        click(window->overlay()->button(OverlayMenu::Print));
        ASSERT_TRUE(waitUntil([&] { return name.answered(); })) << "the print file's name was asked";
    });

    road.step(QStringLiteral("upload to the end"), [&] {
        const std::string target = "0:/user/box.gx";
        const bool held = road.waitTimed(QStringLiteral("slice, preview and upload"), [&] {
            return uploadEnded && net.printer.file(target).has_value();
        });
        ASSERT_TRUE(held) << "the printer holds the print file";
        EXPECT_EQ(QByteArray::fromStdString(*net.printer.file(target)), fileBytes(printFile)) << "byte for byte";
        EXPECT_FALSE(fileBytes(printFile).isEmpty());
        ASSERT_FALSE(uploadShown.isEmpty()) << "the status bar showed the upload";
        EXPECT_EQ(uploadShown.last(), 100) << "the progress ran to the end";
        EXPECT_TRUE(std::is_sorted(uploadShown.begin(), uploadShown.end()));
        EXPECT_FALSE(window->overlay()->findChild<ProgressBar*>()->isVisible()) << "the bar goes with the upload";
        EXPECT_EQ(Singleton<UiStateMgr>::instance()->uiMode(), 1) << "the preview shows the print file";
    });

    road.step(QStringLiteral("status card printing"), [&] {
        ASSERT_TRUE(waitUntil([&] { return cardShows(*window, id, {text(182)}); })) << cardText(*window, id);
        const QStringList shown = shownTexts(statusCard(*window, id));
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.endsWith('%'); }))
            << "the print's progress";
        EXPECT_TRUE(cardButton(statusCard(*window, id), text(193))) << "an abort button";
        EXPECT_TRUE(net.received("~M23 0:/user/box.gx\r\n")) << "the print was started";
    });

    // The control panel drives only an idle printer.
    road.step(QStringLiteral("control panel refused while printing"), [&] {
        ModalAnswer busy(pictureAndPress(road, QStringLiteral("box"), QMessageBox::Ok));
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Tools"), text(8)}));
        ASSERT_TRUE(waitUntil([&] { return busy.answered(); }));
        EXPECT_EQ(busy.text(), refusal::told(refusal::kPanelRefused, 897, 182));
        EXPECT_FALSE(visibleWindow<CtrlPanelDlg>());
    });

    road.step(QStringLiteral("abort the print after the question"), [&] {
        ModalAnswer question(pictureAndPress(road, QStringLiteral("question"), QMessageBox::Yes));
        click(cardButton(statusCard(*window, id), text(193)));
        ASSERT_TRUE(question.answered());
        EXPECT_EQ(question.text(),
                  text(836).arg(Singleton<MultiComMgr>::instance()->getConnectionDescription(id), "box.gx"));
        EXPECT_TRUE(net.received("~M26\r\n")) << "the printer was told to abort";
        ASSERT_TRUE(waitUntil([&] { return cardShows(*window, id, {text(178)}); })) << cardText(*window, id);
        EXPECT_FALSE(cardButton(statusCard(*window, id), text(193)));
    });

    CtrlPanelDlg* panel = nullptr;
    road.step(QStringLiteral("control panel opened"), [&] {
        ASSERT_TRUE(chooseMenu(*window, {QStringLiteral("Tools"), text(8)}));
        ASSERT_TRUE(waitUntil([&] { return (panel = visibleWindow<CtrlPanelDlg>()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        EXPECT_TRUE(net.received("~G91\r\n")) << "jogs are distances";
    });

    road.step(QStringLiteral("nozzle temperature set"), [&] {
        CtrlTempWgt* nozzle = panel->tempRow(CtrlTempWgt::ExtruderT0);
        ASSERT_TRUE(nozzle->isVisible());
        typeInto(nozzle->targetField(), QStringLiteral("200"));
        click(nozzle->applyButton());
        EXPECT_TRUE(net.received("~M104 S200 T0\r\n"));
        ASSERT_TRUE(waitUntil([&] { return nozzle->currentField()->text() == QStringLiteral("200"); }))
            << "the nozzle reports " << nozzle->currentField()->text().toStdString();
    });

    road.step(QStringLiteral("jog X by 10 mm"), [&] {
        chooseByKeys(panel->stepCombo(), QStringLiteral("10mm"));
        CtrlJogImgWgt* pad = panel->jogPad(0);
        ASSERT_TRUE(pad->isVisible()) << "one pad for a one-nozzle printer";
        click(pad->button(CtrlPanelDlg::XInc));
        EXPECT_TRUE(net.received("~G1 X10.000 F2000.000\r\n"));
        ASSERT_TRUE(waitUntil([&] { return panel->positionField(0)->text() == QStringLiteral("10.0"); }))
            << "X shows " << panel->positionField(0)->text().toStdString();
        EXPECT_DOUBLE_EQ(net.printer.position().x, 10.0);
    });

    road.step(QStringLiteral("control panel closed"), [&] {
        QTest::keyClick(panel, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    });

    road.step(QStringLiteral("disconnect from the card"), [&] {
        click(textButton(statusCard(*window, id), text(153)));
        ASSERT_TRUE(waitUntil([&] { return connections()->getConnectionCnt() == 0; }));
        ASSERT_TRUE(waitUntil([&] { return !statusCard(*window, id); })) << "the card went";
        auto* column = window->overlay()->findChild<MultiMStatusDlg*>();
        ASSERT_TRUE(waitUntil([&] { return !column->isVisible(); })) << "the column of cards went";
        drawNow(*window);
        EXPECT_FALSE(window->action(Entry::DisconnectAll)->isEnabled());
        EXPECT_EQ(connections()->getCurrentConnection(), -1);
    });
}
