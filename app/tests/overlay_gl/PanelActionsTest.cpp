// What the panel's action buttons do: automatic and clear supports, and sending the
// previewed file to the current printer, a simulated one on loopback TCP.
#include "OverlayTestApp.h"
#include "../HoldTask.h"
#include "../appback/CurrentPrinter.h"

#include "Model.h"
#include "back/tasks/TaskBase.h"
#include "overlay/OverlayMenu.h"
#include "overlay/SupportMenu.h"
#include "printerui/ConnectDlg.h"
#include "printerui/ConnectMgr.h"
#include "printerui/PrintDlgAid.h"
#include "widgets/ImgPushBtn.h"
#include "widgets/ImgRdoBtn.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

using B = OverlayMenu::Btn;

std::string bytesOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

// The supports standing on each model, in the order of the document's models.
std::vector<graph::SupportPtrs> supportsPerModel()
{
    graph::ModelPtrs models;
    facade()->getModelList(models);
    std::vector<graph::SupportPtrs> all;
    for (const graph::ModelPtr& m : models)
        all.push_back(m->supports());
    return all;
}

class PanelActionsTest : public PanelTest
{
protected:
    // Two boxes hanging 5 mm over the plate, 5 mm apart; the second one picked.
    void twoHangingBoxes()
    {
        open(box(0, 10, "a.stl"));
        facade()->movePickedModel(0, 0, 5);
        open(box(0, 10, "b.stl"));
        facade()->movePickedModel(15, 0, 5);
        QCoreApplication::processEvents();
        ASSERT_EQ(facade()->getModelCnt(), 2);
        ASSERT_EQ(facade()->getPickedModelCnt(), 1);
    }

    // Presses a button and waits until the task it started has stopped; the text of the
    // box it showed at the end, empty for none.
    QString runTask(QWidget* button)
    {
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        bool stopped = false;
        QObject context;
        QObject::connect(tasks(), &TaskMgr::taskStoped, &context, [&stopped] { stopped = true; }, Qt::QueuedConnection);
        click(button);
        EXPECT_TRUE(waitUntil([&] { return stopped; }, 120000));
        QCoreApplication::processEvents();
        return box.answered() ? box.text() : QString();
    }

};

} // namespace

// With the model-select tool the run replaces the supports of the picked model alone.
TEST_F(PanelActionsTest, ModelSelectReplacesOnlyThePickedModelsSupports)
{
    twoHangingBoxes();
    uiState()->setUiMode(2, nullptr);
    ASSERT_EQ(runTask(menu->button(B::AutoSupport)), text(590));
    const std::vector<graph::SupportPtrs> before = supportsPerModel();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_FALSE(before[0].empty());
    ASSERT_FALSE(before[1].empty());
    ASSERT_EQ(facade()->getPickedModelSupportCnt(), int(before[1].size()));

    click(menu->supportMenu()->button(SupportMenu::ModelSelect));
    ModalAnswer yes(ModalAnswer::press(QMessageBox::Yes));
    EXPECT_EQ(runTask(menu->button(B::AutoSupport)), text(590));
    EXPECT_EQ(yes.text(), text(520));
    const std::vector<graph::SupportPtrs> after = supportsPerModel();
    EXPECT_EQ(after[0], before[0]) << "the other model keeps its very supports";
    ASSERT_FALSE(after[1].empty());
    for (const auto& s : after[1])
        EXPECT_EQ(std::count(before[1].begin(), before[1].end(), s), 0) << "the picked model's are new";

    // Clearing in this tool takes the picked model's supports alone.
    click(menu->button(B::ClearSupport));
    EXPECT_EQ(supportsPerModel()[0], before[0]);
    EXPECT_TRUE(supportsPerModel()[1].empty());
}

// Models close together may share tree branches; each model still carries its own supports,
// none stands on no model, and selecting all in support editing selects the supports.
TEST_F(PanelActionsTest, SupportsOfNearbyModelsStandOnTheirOwnModels)
{
    for (float gap : {0.5f, 5.0f}) {
        SCOPED_TRACE(gap);
        uiState()->setUiMode(0, nullptr);
        facade()->newProj();
        open(box(0, 10, "a.stl"));
        facade()->movePickedModel(0, 0, 5);
        open(box(0, 10, "b.stl"));
        facade()->movePickedModel(10 + gap, 0, 5); // stays picked
        uiState()->setUiMode(2, nullptr);
        ASSERT_EQ(runTask(menu->button(B::AutoSupport)), text(590));

        graph::ModelPtrs models;
        facade()->getModelList(models);
        ASSERT_EQ(models.size(), 2u);
        int onModels = 0;
        for (const graph::ModelPtr& m : models) {
            EXPECT_FALSE(m->supports().empty());
            onModels += int(m->allSupports().size());
        }
        EXPECT_EQ(facade()->getModelSupportCnt(), onModels) << "no support stands on no model";
        EXPECT_EQ(facade()->getPickedModelSupportCnt(), int(models[1]->supports().size()));

        EXPECT_FALSE(facade()->hasSupportPicked());
        facade()->pickAll();
        EXPECT_TRUE(facade()->hasSupportPicked());
        EXPECT_EQ(facade()->getPickedModelCnt(), 1) << "the models picked stay as they were";
    }
}

// A run asked for while another task holds the thread says so and removes nothing.
TEST_F(PanelActionsTest, AutoSupportsWhileBusySayWhyAndKeepTheSupports)
{
    twoHangingBoxes();
    uiState()->setUiMode(2, nullptr);
    ASSERT_EQ(runTask(menu->button(B::AutoSupport)), text(590));
    const int supports = facade()->getModelSupportCnt();
    HoldTask hold;
    ASSERT_TRUE(tasks()->doTask(&hold));
    {
        ModalAnswer busy(ModalAnswer::press(QMessageBox::Ok));
        ASSERT_TRUE(menu->button(B::AutoSupport)->isEnabled());
        click(menu->button(B::AutoSupport));
        EXPECT_TRUE(busy.answered());
        EXPECT_EQ(busy.title(), text(14));
        EXPECT_EQ(busy.text(), text(592));
    }
    hold.release();
    ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    EXPECT_EQ(facade()->getModelSupportCnt(), supports);
}

// Supports are made in support editing alone; a run started elsewhere fails, says so, and
// is not announced as finished.
TEST_F(PanelActionsTest, FailedSupportRunIsNotAnnouncedAsFinished)
{
    twoHangingBoxes();
    TaskError error;
    QObject context;
    QObject::connect(tasks(), &TaskMgr::taskErrored, &context, [&error](TaskBase*, TaskError e) { error = e; },
                     Qt::QueuedConnection);
    // Outside support editing the button is out of reach; its slot is called as a stray
    // signal would.
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    bool stopped = false;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &context, [&stopped] { stopped = true; }, Qt::QueuedConnection);
    menu->onAutoSupport();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(box.answered());
    EXPECT_EQ(box.text(), text(509));
    EXPECT_EQ(error.code, TaskError::GenSupport);
    EXPECT_EQ(facade()->getModelSupportCnt(), 0);
}

namespace {

// A print file of `layers` square layers of side `side` mm, header lengths in mm.
std::string squaresOf(double side, const std::string& head)
{
    std::string g = head + ";layer:0.2\n";
    const std::string s = std::to_string(side);
    for (int l = 1; l <= 3; ++l) {
        g += "G1 Z" + std::to_string(0.2 * l) + " F600\nG1 X0 Y0\n";
        g += "G1 X" + s + " Y0 E1\nG1 X" + s + " Y" + s + " E2\nG1 X0 Y" + s + " E3\nG1 X0 Y0 E4\n";
    }
    return g;
}

class SendGcodeTest : public PanelActionsTest
{
protected:
    void SetUp() override
    {
        PanelActionsTest::SetUp();
        m_machine = uiState()->machine();
        // The address form: a device scan would hold back the user's input until it ends.
        m_connectMode = config()->connectMode;
        config()->connectMode = 1;
        m_connectDlg = std::make_unique<ConnectDlg>(nullptr);
        Singleton<ConnectMgr>::instance()->setDlg(m_connectDlg.get(), nullptr);
    }
    void TearDown() override
    {
        Singleton<ConnectMgr>::instance()->setDlg(nullptr, nullptr);
        uiState()->setMachineForTest(m_machine, nullptr);
        config()->connectMode = m_connectMode;
        PanelActionsTest::TearDown();
    }

    void separatedExtruders(bool separated)
    {
        DatMachine m = m_machine;
        m.separatedExtruder = separated;
        uiState()->setMachineForTest(m, nullptr);
    }

    QString previewed(const QString& name, double side, std::uint32_t leftMm, const std::string& head)
    {
        const QString path = write(name, graph::test::gxBytes(squaresOf(side, head), 600, 100, leftMm));
        preview(path);
        return path;
    }

    static ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

    DatMachine m_machine;
    int m_connectMode = 0;
    std::unique_ptr<ConnectDlg> m_connectDlg;
};

} // namespace

// The checks run in order and the first that fails is the one reported; a file that passes
// them all goes to the printer as it is.
TEST_F(SendGcodeTest, ChecksInOrderAndTheFirstFailureAloneIsReported)
{
    const std::string duplicate = "M109 T0\n";
    struct Row
    {
        const char* what;
        bool busy, printer;
        std::uint32_t leftMm;
        std::string head;
        bool separated;
        double side; // 900 lies beyond the plate
        int box, title;
    };
    const Row rows[] = {
        {"busy", true, true, 50, duplicate, false, 900, 592, 14},
        {"no printer, the choice cancelled", false, false, 50, duplicate, false, 900, 0, 0},
        {"two extruders on a one-tool printer", false, true, 50, duplicate, false, 900, 597, 37},
        {"both extruders at once on a machine that cannot", false, true, 0, duplicate, false, 900, 599, 37},
        {"both extruders at once, off the plate", false, true, 0, duplicate, true, 900, 864, 37},
        {"off the plate", false, true, 0, "", false, 900, 864, 37},
        {"one extruder on the plate", false, true, 0, "", false, 20, 0, 0},
        {"both extruders at once on a machine that can", false, true, 0, duplicate, true, 20, 0, 0},
        // A heater's wait names its nozzle: no print of both extruders at once.
        {"a nozzle's wait on a machine that cannot print both at once", false, true, 0, "M109 S230 T0\n", false, 20,
         0, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CurrentPrinter printer; // reports one tool
        if (r.printer)
            ASSERT_TRUE(printer.open());
        separatedExtruders(r.separated);
        const QString name = QStringLiteral("part%1.gx").arg(++n);
        const QString path = previewed(name, r.side, r.leftMm, r.head);
        ASSERT_TRUE(menu->button(B::SendGcode)->isEnabled());

        HoldTask hold;
        bool othersStarted = false;
        QObject context;
        QObject::connect(tasks(), &TaskMgr::taskStarted, &context,
                         [&othersStarted, &hold](TaskBase* t) { othersStarted = othersStarted || t != &hold; },
                         Qt::QueuedConnection);
        if (r.busy)
            ASSERT_TRUE(tasks()->doTask(&hold));
        bool asked = false;
        ModalAnswer cancel(onDialog<ConnectDlg>([&asked](ConnectDlg* d) {
            asked = true;
            d->reject();
        }));
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        click(menu->button(B::SendGcode));
        hold.release();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 60000));
        QCoreApplication::processEvents();

        EXPECT_EQ(asked, !r.printer);
        EXPECT_EQ(box.answered(), r.box != 0);
        // The refusal of what goes beyond the plate names the file and the machine before what goes
        // there (the words of that are tested with the check's).
        const QString expected = r.box == 864 ? text(864).arg(name, uiState()->machine().name, QString()) : text(r.box);
        if (r.box) {
            EXPECT_TRUE(r.box == 864 ? box.text().startsWith(expected) : box.text() == expected) << box.text().toStdString();
            EXPECT_EQ(box.title(), text(r.title));
        }
        const bool sends = r.box == 0 && r.printer;
        if (sends) {
            EXPECT_EQ(printer.printer.file("0:/user/" + name.toStdString()), bytesOf(path));
            EXPECT_TRUE(othersStarted);
        } else {
            EXPECT_FALSE(printer.printer.file("0:/user/" + name.toStdString()).has_value());
            EXPECT_FALSE(othersStarted) << "no task of the panel's";
        }
        uiState()->setUiMode(0, nullptr);
    }
}

// A preview beyond the machine's volume is refused, naming what goes beyond: how far, the first
// line that goes there and what the machine takes. A line the check cannot check that comes
// before it (an empty word a printer may read as 0, which the preview draws so) is told first;
// where no line goes beyond, what the preview draws beyond is told.
TEST_F(SendGcodeTest, TheRangeRefusalNamesWhatGoesBeyondAfterWhatCouldNotBeCheckedBeforeIt)
{
    const DMachineId machine = uiState()->machineId();
    uiState()->setMachineId(6, nullptr); // 280 x 250 x 300: 140 and 125 from the centre
    const QString kivII = uiState()->machine().name;
    const auto line = [](int n, const char* words) { return text(829).arg(n).arg(QString::fromLatin1(words)); };
    const auto unchecked = [&](const QString& name, int n, const char* words) {
        return text(809).arg(name, kivII, text(828).arg(line(n, words))) + QStringLiteral("\n\n");
    };
    const struct
    {
        const char* what;
        std::string gcode;
        // What the box says before the lines of what goes beyond, and those lines, where known.
        std::function<QString(const QString&)> before;
        std::function<QString()> beyond;
    } rows[] = {
        {"X beyond the platform", ";layer:0.2\nG1 Z0.2 F600\nG1 X0 Y0\nG1 X150 Y0 E1\nG1 X150 Y10 E2\n",
         [](const QString&) { return QString(); },
         [&] { return text(865).arg("X", "150", line(4, "G1 X150 Y0 E1"), "140"); }},
        {"Z above the machine", ";layer:0.2\nG1 Z0.2 F600\nG1 X0 Y0\nG1 X10 Y0 E1\nG1 Z310 F600\nG1 X20 Y0 E2\n",
         [](const QString&) { return QString(); },
         [&] { return text(866).arg("310", line(5, "G1 Z310 F600"), "300"); }},
        {"an empty word before X goes beyond",
         ";layer:0.2\nG1 Z0.2 F600\nG1 X0 Y0\nG1 Z F3000\nG1 X150 Y0 E1\nG1 X150 Y10 E2\n",
         [&](const QString& name) { return unchecked(name, 4, "G1 Z F3000"); },
         [&] { return text(865).arg("X", "150", line(5, "G1 X150 Y0 E1"), "140"); }},
        {"an empty word the preview draws below the bed",
         ";layer:0.2\nG1 Z0.2 F600\nG1 X0 Y0\nG1 Z F3000\nG1 X10 Y0 E1\nG1 X10 Y10 E2\n",
         [&](const QString& name) { return unchecked(name, 4, "G1 Z F3000"); }, nullptr},
    };
    CurrentPrinter printer; // a KIV II
    ASSERT_TRUE(printer.open());
    int n = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QString name = QStringLiteral("beyond%1.gx").arg(++n);
        preview(write(name, graph::test::gxBytes(r.gcode, 600, 100, 0)));
        ASSERT_TRUE(menu->button(B::SendGcode)->isEnabled());
        ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
        click(menu->button(B::SendGcode));
        ASSERT_TRUE(waitUntil([&] { return box.answered() && !tasks()->isBusy(); }));
        const QString head = r.before(name) + text(864).arg(name, kivII, QString());
        EXPECT_TRUE(box.text().startsWith(head)) << box.text().toStdString();
        const QString lines = box.text().mid(head.size());
        if (r.beyond) {
            EXPECT_EQ(lines, r.beyond());
        } else {
            // The preview's own reach, in the words of the preview's line.
            QString pattern = QRegularExpression::escape(text(868).arg("Number1", "Number2", "Z", "Number4", "Number5"));
            for (const char* number : {"Number1", "Number2", "Number4", "Number5"})
                pattern.replace(QLatin1String(number), QStringLiteral("(-?[0-9.]+)"));
            const QRegularExpressionMatch m =
                QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(lines);
            ASSERT_TRUE(m.hasMatch()) << lines.toStdString();
            EXPECT_LT(m.captured(1).toDouble(), 0.0) << "drawn below the bed";
            EXPECT_EQ(m.captured(3), QStringLiteral("0"));
            EXPECT_EQ(m.captured(4), QStringLiteral("300"));
        }
        EXPECT_EQ(box.title(), text(37));
        EXPECT_FALSE(printer.printer.file("0:/user/" + name.toStdString()).has_value());
        uiState()->setUiMode(0, nullptr);
    }
    uiState()->setMachineId(machine, nullptr);
}

// A file of the other printer format cannot be sent, whatever case its name is written in.
TEST_F(SendGcodeTest, PreviewNamedInCapitalsOfTheOtherFormatCannotBeSent)
{
    std::string x3g;
    const auto i32 = [&x3g](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            x3g += char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    };
    for (std::int32_t x : {0, 941, 1882}) {
        x3g += char(155);
        for (std::int32_t v : {x, x, 80, 0, 0})
            i32(v);
        i32(1000);
        x3g += char(0);
        i32(0);
        x3g += char(64);
        x3g += char(0);
    }
    preview(write("PART.X3G", x3g));
    EXPECT_TRUE(menu->button(B::SendGcode)->isVisible());
    EXPECT_FALSE(menu->button(B::SendGcode)->isEnabled());
    uiState()->setUiMode(0, nullptr);

    previewed("PART.GX", 20, 0, "");
    EXPECT_TRUE(menu->button(B::SendGcode)->isEnabled());
}

// A preview that holds no layer has nothing to print: its send button stays greyed.
TEST_F(SendGcodeTest, APreviewWithoutALayerOffersNoSend)
{
    preview(write("home.gcode", "G28\nG1 X5\n"));
    EXPECT_EQ(facade()->getGcodeLayerCnt(), 0);
    EXPECT_TRUE(menu->button(B::SendGcode)->isVisible());
    EXPECT_FALSE(menu->button(B::SendGcode)->isEnabled());
    uiState()->setUiMode(0, nullptr);

    previewed("part.gx", 20, 0, "");
    EXPECT_TRUE(menu->button(B::SendGcode)->isEnabled());
}

// With no printer connected the send offers the connect dialog; a printer connected there
// is the one the file goes to, with no second press.
TEST_F(SendGcodeTest, APrinterConnectedFromTheOfferedDialogReceivesTheFile)
{
    ScopedCom env;
    comsim::Printer printer(comsim::Model::KivII);
    comsim::TcpFront front(printer);
    const QStringList recent = config()->recentIpPort;
    config()->recentIpPort = QStringList{QStringLiteral("127.0.0.1:%1").arg(front.port())};
    const QString path = previewed(QStringLiteral("part.gx"), 20, 0, "");
    ModalAnswer connect(onDialog<ConnectDlg>([](ConnectDlg* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("connect")), Qt::LeftButton);
    }));
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    click(menu->button(B::SendGcode));
    EXPECT_TRUE(connect.answered());
    const bool sent = waitUntil([&] { return printer.file("0:/user/part.gx").has_value() && !tasks()->isBusy(); });
    EXPECT_TRUE(sent) << "no upload; box shown: " << box.text().toStdString();
    if (sent)
        EXPECT_EQ(printer.file("0:/user/part.gx"), bytesOf(path));
    CurrentPrinter::closeAll();
    config()->recentIpPort = recent;
    uiState()->setUiMode(0, nullptr);
}
