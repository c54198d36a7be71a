// A print file's preview under a change of the machine in the real main window: the chooser of
// the next current printer, after the current printer's link was lost, picks a printer of the
// other machine while a preview is shown.
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/BoxQueue.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/SetCurrentDlg.h"
#include "settings/DataMgr.h"
#include "window/MainWindow.h"

#include "PrintFileFixtures.h"
#include "front/MachineRecord.h"
#include "TcpFront.h"

#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }
GraphMgr* graphMgr() { return Singleton<GraphMgr>::instance(); }

constexpr int kPreview = 1;

struct NamedPrinter
{
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    NamedPrinter(const std::string& name, comsim::Model model) : printer(model) { printer.set_name(name); }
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

comsim::Model modelOf(int machineId) { return machineId == 9 ? comsim::Model::OskaruIII : comsim::Model::KivII; }

// G-code of five layers spanning `halfWidth` mm either way from the platform's centre along X.
std::string gcodeSpanning(int halfWidth)
{
    const std::string x = std::to_string(halfWidth);
    std::string g = ";layer:0.5\n";
    for (int l = 1; l <= 5; ++l)
        g += "G1 Z" + std::to_string(0.5 * l) + " F1200\nG1 X-" + x + " Y-20\nG1 X" + x + " Y-20 E" + std::to_string(l)
             + "\n";
    return g;
}

// A .gx file this program made for machine `machineId`: its record at the G-code's start.
QByteArray madeFor(int machineId, int halfWidth)
{
    const engine::MachineRecord record{machineId, DataMgr::machine(machineId).name};
    return QByteArray::fromStdString(
        graph::test::gxBytes(record.lines().toStdString() + gcodeSpanning(halfWidth), 100, 100, 0));
}

// A G-code another program wrote: no machine named in it.
QByteArray madeForNone(int halfWidth) { return QByteArray::fromStdString(gcodeSpanning(halfWidth)); }

// Opens the preview of `path`; `boxes` gets the texts of the boxes that come meanwhile, each
// answered Yes where it asks, else OK.
void openPreview(const QString& path, QStringList& boxes)
{
    int stopped = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &counter, [&stopped] { ++stopped; });
    ModalAnswer every(ModalAnswer::everyBox(boxes));
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
    ASSERT_TRUE(waitUntil([&stopped] { return stopped > 0; }));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == kPreview; }));
    // What the opening tells was queued as the preview was shown.
    QCoreApplication::processEvents();
}

// The words of a kept preview up to what goes beyond the machine's volume.
QString keptBeyond(const QString& file, int machineId)
{
    return TextMgr::ts(TextId{887}).arg(file, DataMgr::machine(machineId).name, QString());
}

// The printers of the machine chosen now and of the other one, the current one's link about to
// be lost; the chooser that comes then picks the other machine's printer.
struct Printers
{
    explicit Printers(int before, int after)
        : lost("Lost", modelOf(before)), alpha("Alpha", modelOf(before)), zulu("Zulu", modelOf(after))
    {
        current = openUp(lost);
        openUp(alpha);
        other = openUp(zulu);
    }
    ~Printers()
    {
        connections()->closeAllConnection();
        EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    }
    NamedPrinter lost, alpha, zulu;
    int current = -1, other = -1;
};

} // namespace

// A machine change under a preview, through the chooser of the next current printer: a preview
// made for another machine than the one now chosen is closed before anything of the new machine
// is shown with it; one made for no machine (another program's G-code) stays, drawn in the new
// machine's volume and judged against it anew, how far its moves reach told as the send's check
// tells it; one made for the machine now chosen stays as it is. What the preview was made for
// and how far it reaches are those of the file as it opened, moved or deleted since. The user is
// told which, naming the file and the machines; the file stays as it was. A file made for
// another machine than the one chosen as it opens is told then, naming both.
TEST(PreviewMachineChangeTest, AMachineChangeClosesOnlyAPreviewMadeForAnotherMachine)
{
    windowApp();
    ScopedComEnv env;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    enum Made { ForTheOneBefore, ForNone, ForTheOneChosen };
    // What became of the file after its preview opened.
    enum Since { Kept, Moved, Deleted };
    const struct
    {
        const char* what;
        const char* name;
        Made made;
        bool beyond; // wider than the machine chosen
        Since since;
    } rows[] = {
        {"made for the machine before", "bracket.gx", ForTheOneBefore, false, Kept},
        {"another program's G-code that fits", "bracket.gcode", ForNone, false, Kept},
        {"another program's G-code wider than the machine chosen", "wide.gcode", ForNone, true, Kept},
        {"made for the machine chosen", "chosen.gx", ForTheOneChosen, false, Kept},
        {"made for the machine before, then moved", "moved.gx", ForTheOneBefore, false, Moved},
        {"made for the machine before, then deleted", "deleted.gx", ForTheOneBefore, false, Deleted},
        {"made for the machine chosen, then deleted", "gone.gx", ForTheOneChosen, false, Deleted},
        {"another program's wide G-code, then deleted", "wide-gone.gcode", ForNone, true, Deleted},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int before = uiState()->machineId();
        const int after = before == 9 ? 6 : 9;
        Printers printers(before, after);
        ASSERT_EQ(connections()->getCurrentConnection(), printers.current);
        ASSERT_EQ(uiState()->machineId(), before);

        // Half the chosen machine's width and beyond, or well inside both machines.
        const int halfWidth = row.beyond ? int(DataMgr::machine(after).frameSizeX / 2) + 20 : 20;
        const QByteArray bytes = row.made == ForNone ? madeForNone(halfWidth)
                                 : madeFor(row.made == ForTheOneBefore ? before : after, halfWidth);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.name));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QStringList atOpen;
        openPreview(path, atOpen);
        // A file made for the machine to be chosen is for another than the one chosen as it opens.
        EXPECT_EQ(atOpen.filter(QLatin1String(row.name)),
                  row.made == ForTheOneChosen ? QStringList{TextMgr::ts(TextId{916}).arg(
                                                    QLatin1String(row.name), DataMgr::machine(after).name,
                                                    DataMgr::machine(before).name)}
                                              : QStringList());
        const QString movedTo = dir.filePath(QStringLiteral("elsewhere"));
        if (row.since == Moved)
            ASSERT_TRUE(QFile::rename(path, movedTo));
        else if (row.since == Deleted)
            ASSERT_TRUE(QFile::remove(path));

        // Every reaction of the window to the change has run by the time this one runs.
        int modeAtTheChange = -1;
        QObject watcher;
        QObject::connect(uiState(), &UiStateMgr::machineIdChanged, &watcher,
                         [&modeAtTheChange] { modeAtTheChange = uiState()->uiMode(); });
        QStringList boxes;
        ModalAnswer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
                return false;
            }
            auto* chooser = qobject_cast<SetCurrentDlg*>(w);
            if (!chooser)
                return false;
            auto* list = chooser->findChild<QListWidget*>();
            for (int r = 0; r < list->count(); ++r)
                if (list->item(r)->text().startsWith(QLatin1String("Zulu")))
                    list->setCurrentRow(r);
            QTest::keyClick(chooser, Qt::Key_Return);
            return false;
        });
        printers.lost.front.stop_listening();
        printers.lost.front.drop_connection(true);
        const QString file = QLatin1String(row.name);
        const QString chosen = DataMgr::machine(after).name;
        // The lost link is told first; then, once, what became of the preview.
        const auto aboutFile = [&] { return boxes.filter(file); };
        ASSERT_TRUE(waitUntil([&] { return !aboutFile().isEmpty(); }, 20000)) << boxes.join(" | ").toStdString();
        QCoreApplication::processEvents();
        ASSERT_EQ(aboutFile().size(), 1) << boxes.join(" | ").toStdString();
        const QString told = aboutFile().first();

        EXPECT_EQ(connections()->getCurrentConnection(), printers.other);
        EXPECT_EQ(uiState()->machineId(), after);
        float box[6], room[6];
        switch (row.made) {
        case ForTheOneBefore:
            EXPECT_EQ(told, TextMgr::ts(TextId{869}).arg(file, DataMgr::machine(before).name, chosen));
            EXPECT_NE(modeAtTheChange, kPreview) << "a preview shown in the volume of the other machine";
            EXPECT_NE(uiState()->uiMode(), kPreview);
            break;
        case ForTheOneChosen:
            EXPECT_EQ(told, TextMgr::ts(TextId{888}).arg(file, chosen));
            EXPECT_EQ(uiState()->uiMode(), kPreview);
            break;
        case ForNone:
            EXPECT_EQ(uiState()->uiMode(), kPreview) << "kept";
            ASSERT_TRUE(graphMgr()->getGcodeBoxAndRoom(box, room));
            EXPECT_FLOAT_EQ(room[3] - room[0], DataMgr::machine(after).frameSizeX) << "in the chosen machine's volume";
            EXPECT_EQ(graphMgr()->isGcodeInFrame(), !row.beyond);
            if (!row.beyond) {
                EXPECT_EQ(told, TextMgr::ts(TextId{886}).arg(file, chosen));
            } else {
                // Along X alone, as far as the file's first line that goes there, as the send's
                // check names it.
                const QString firstLine = TextMgr::ts(TextId{829}).arg(
                    QStringLiteral("3"), QStringLiteral("G1 X-%1 Y-20").arg(halfWidth));
                const QString limit = QString::number(DataMgr::machine(after).frameSizeX / 2);
                EXPECT_EQ(told, keptBeyond(file, after)
                                    + TextMgr::ts(TextId{865}).arg(QStringLiteral("X"), QString::number(halfWidth),
                                                                   firstLine, limit));
            }
            break;
        }
        if (row.since != Deleted) {
            QFile kept(row.since == Moved ? movedTo : path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), bytes) << "the file stays as it was";
        }
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
    }
    tasks()->exit(-1);
    window.reset();
}

// What became of the preview is told as the machine changes, over the window the user changed it
// in (the Connect dialog, which stays open for the next printer), not once that window closes.
TEST(PreviewMachineChangeTest, WhatBecameOfThePreviewIsToldAsTheMachineChanges)
{
    windowApp();
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const int before = uiState()->machineId();
    const int after = before == 9 ? 6 : 9;
    const struct
    {
        const char* name;
        int madeFor;
        int told;
    } rows[] = {{"chosen.gx", after, 888}, {"bracket.gx", before, 869}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        uiState()->setMachineId(before, nullptr);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(row.name));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(madeFor(row.madeFor, 20));
        }
        QStringList atOpen;
        openPreview(path, atOpen);

        // The dialog closes once the notice came over it, or once it waits for the dialog.
        QDialog connectDlg(window.get());
        bool changed = false;
        QStringList overTheDialog;
        ModalAnswer answer([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (connectDlg.isVisible())
                    overTheDialog << box->text();
                box->button(QMessageBox::Ok)->click();
                return false;
            }
            if (w != &connectDlg)
                return false;
            if (!changed) {
                changed = true;
                uiState()->setMachineId(after, nullptr);
            } else if (!overTheDialog.isEmpty() || Singleton<BoxQueue>::instance()->waiting() > 0) {
                connectDlg.reject();
                return true;
            }
            return false;
        });
        connectDlg.exec();
        const QString file = QLatin1String(row.name), chosen = DataMgr::machine(after).name;
        const QString told = row.told == 888 ? TextMgr::ts(TextId{888}).arg(file, chosen)
                                             : TextMgr::ts(TextId{869}).arg(file, DataMgr::machine(before).name, chosen);
        EXPECT_EQ(overTheDialog.filter(file), QStringList{told}) << overTheDialog.join(" | ").toStdString();
        // Nothing left to tell once the dialog has closed.
        QCoreApplication::processEvents();
        EXPECT_EQ(Singleton<BoxQueue>::instance()->waiting(), 0);
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
    }
    uiState()->setMachineId(before, nullptr);
    tasks()->exit(-1);
    window.reset();
}
