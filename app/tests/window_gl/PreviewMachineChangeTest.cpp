// A print file's preview under a change of the machine in the real main window: the chooser of
// the next current printer, after the current printer's link was lost, picks a printer of the
// other machine while a preview made for the machine before is shown.
#include "WindowTestApp.h"
#include "../ModalAnswer.h"
#include "../ScopedComEnv.h"
#include "../WaitUntil.h"

#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/SetCurrentDlg.h"
#include "settings/DataMgr.h"
#include "window/MainWindow.h"

#include "PrintFileFixtures.h"
#include "TcpFront.h"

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

QByteArray printFile()
{
    std::string g = ";layer:0.5\n";
    for (int l = 1; l <= 5; ++l)
        g += "G1 Z" + std::to_string(0.5 * l) + " F1200\nG1 X-20 Y-20\nG1 X20 Y-20 E" + std::to_string(l) + "\n";
    return QByteArray::fromStdString(graph::test::gxBytes(g, 100, 100, 0));
}

void openPreview(const QString& path)
{
    int stopped = 0;
    QObject counter;
    QObject::connect(tasks(), &TaskMgr::taskStoped, &counter, [&stopped] { ++stopped; });
    ModalAnswer onPlate(ModalAnswer::press(QMessageBox::Yes));
    ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
    ASSERT_TRUE(waitUntil([&stopped] { return stopped > 0; }));
    ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == kPreview; }));
}

} // namespace

// The preview is closed as the machine changes, before anything of the new machine is shown
// with it, and the user is told which file's preview closed, for which machine it was made and
// which is chosen now; the file stays as it was.
TEST(PreviewMachineChangeTest, TheChooserPickingTheOtherMachineClosesThePreviewAndTellsIt)
{
    windowApp();
    ScopedComEnv env;
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const int before = uiState()->machineId();
    const int after = before == 9 ? 6 : 9;
    NamedPrinter lost("Lost", modelOf(before)), alpha("Alpha", modelOf(before)), zulu("Zulu", modelOf(after));
    const int l = openUp(lost);
    openUp(alpha);
    const int z = openUp(zulu);
    ASSERT_EQ(connections()->getCurrentConnection(), l);
    ASSERT_EQ(uiState()->machineId(), before);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bracket.gx"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(printFile());
    }
    openPreview(path);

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
    lost.front.stop_listening();
    lost.front.drop_connection(true);
    const QString told = TextMgr::ts(TextId{869}).arg(QStringLiteral("bracket.gx"), DataMgr::machine(before).name,
                                                        DataMgr::machine(after).name);
    ASSERT_TRUE(waitUntil([&] { return boxes.contains(told); }, 20000)) << boxes.join(" | ").toStdString();

    EXPECT_EQ(connections()->getCurrentConnection(), z);
    EXPECT_EQ(uiState()->machineId(), after);
    EXPECT_NE(modeAtTheChange, kPreview) << "a preview shown in the volume of the other machine";
    EXPECT_NE(uiState()->uiMode(), kPreview);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), printFile()) << "the file stays as it was";

    connections()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
    tasks()->exit(-1);
    window.reset();
}
