// A print file sliced for one machine and sent from the preview to a printer of another asks
// first, naming both machines; a file for the printer's own machine, or one whose machine is
// not known, goes without a word. Sliced by the real engine, sent to simulated printers.
#include "OverlayTestApp.h"
#include "../appback/CurrentPrinter.h"

#include "overlay/OverlayMenu.h"
#include "widgets/ImgPushBtn.h"
#include "slice/SliceDlgAid.h"

#include "PrintFileFixtures.h"
#include "front/MachineRecord.h"
#include "settings/DataMgr.h"

#include <cctype>
#include <optional>
#include <string>

namespace {

using B = OverlayMenu::Btn;

const int kKiv = 9, kKivII = 6;

comsim::Model simModel(int machine) { return machine == kKiv ? comsim::Model::OskaruIII : comsim::Model::KivII; }
QString machineName(int machine) { return QString::fromLatin1(machine == kKiv ? "KIV" : "KIV II"); }

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }

std::string bytesOf(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Every message box that comes, one after another: its text is noted and `answer` pressed
// where the box offers it, OK otherwise.
ModalAnswer::Action answerEvery(QStringList& texts, QMessageBox::StandardButton answer)
{
    return [&texts, answer](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box) {
            texts << box->text();
            QAbstractButton* b = box->button(answer);
            (b ? b : box->button(QMessageBox::Ok))->click();
        }
        return false;
    };
}

class SendToItsMachineTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        m_machine = uiState()->machineId();
    }
    void TearDown() override
    {
        uiState()->setUiMode(0, nullptr);
        uiState()->setMachineId(m_machine, nullptr);
        PanelTest::TearDown();
    }

    // Slices a box for `machine` into `name` and waits until the preview shows the file.
    QString sliceFor(int machine, const QString& name)
    {
        uiState()->setUiMode(0, nullptr);
        facade()->newProj();
        uiState()->setMachineId(machine, nullptr);
        open(box(0, 10));
        engine::SliceProfile profile;
        EXPECT_TRUE(Singleton<SliceDlgAid>::instance()->getBaseProfile(profile));
        profile.tempDir = m_dir.filePath(QStringLiteral("work"));
        graph::ModelPtrs models;
        facade()->getModelList(models);
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(Singleton<SliceDlgAid>::instance()->startSlice(path, profile, models, true, false));
        EXPECT_TRUE(waitUntil([] { return uiState()->uiMode() == 1 && !tasks()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
        EXPECT_EQ(facade()->getProjectName(), path);
        return path;
    }

    // Switches to the printer's machine, connects the printer and presses Send in the preview,
    // answering every box with `answer`; the texts of the boxes.
    QStringList send(CurrentPrinter& printer, int machine, QMessageBox::StandardButton answer)
    {
        uiState()->setMachineId(machine, nullptr);
        EXPECT_TRUE(printer.open());
        EXPECT_TRUE(menu->button(B::SendGcode)->isEnabled());
        QStringList texts;
        ModalAnswer boxes(answerEvery(texts, answer));
        click(menu->button(B::SendGcode));
        EXPECT_TRUE(waitUntil([] { return !tasks()->isBusy(); }, 60000));
        printer.settled();
        return texts;
    }

    DMachineId m_machine = 0;
};

} // namespace

TEST_F(SendToItsMachineTest, AFileForAnotherMachineIsSentOnlyOnYes)
{
    struct Row
    {
        const char* what;
        int sliced, printer;
        QMessageBox::StandardButton answer;
        bool asks, sends;
    };
    const Row rows[] = {
        {"for the KIV to a KIV II, no", kKiv, kKivII, QMessageBox::No, true, false},
        {"for the KIV to a KIV II, yes", kKiv, kKivII, QMessageBox::Yes, true, true},
        {"for the KIV II to a KIV, no", kKivII, kKiv, QMessageBox::No, true, false},
        {"for the KIV to a KIV", kKiv, kKiv, QMessageBox::No, false, true},
        {"for the KIV II to a KIV II", kKivII, kKivII, QMessageBox::No, false, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString name = QStringLiteral("part%1.gx").arg(++n);
        const QString path = sliceFor(r.sliced, name);
        CurrentPrinter printer(simModel(r.printer));
        const QStringList texts = send(printer, r.printer, r.answer);

        const QString question = text(773).arg(name, machineName(r.sliced), machineName(r.printer));
        EXPECT_EQ(texts, r.asks ? QStringList{question} : QStringList()) << "no other box";
        const std::optional<std::string> received = printer.printer.file("0:/user/" + name.toStdString());
        if (r.sends)
            EXPECT_EQ(received, bytesOf(path));
        else
            EXPECT_FALSE(received.has_value());
        EXPECT_EQ(printer.printer.file_count(), r.sends ? 1u : 0u);
    }
}

// A print file opened from disk names no machine: it goes to either printer without a
// question, as does one of the program's that was written over since.
TEST_F(SendToItsMachineTest, AFileOfUnknownMachineGoesWithoutAQuestion)
{
    const QString sliced = sliceFor(kKiv, QStringLiteral("over.gx"));
    uiState()->setUiMode(0, nullptr);
    for (int machine : {kKiv, kKivII}) {
        SCOPED_TRACE(machine);
        const QString name = QStringLiteral("disk%1.gx").arg(machine);
        const QString path = write(name, graph::test::gxBytes(squares(3), 600, 100, 0));
        uiState()->setMachineId(kKiv, nullptr);
        preview(path);
        CurrentPrinter printer(simModel(machine));
        EXPECT_EQ(send(printer, machine, QMessageBox::No), QStringList());
        EXPECT_EQ(printer.printer.file("0:/user/" + name.toStdString()), bytesOf(path));
        uiState()->setUiMode(0, nullptr);
    }

    const QDateTime modified = QFileInfo(sliced).lastModified();
    write(QStringLiteral("over.gx"), graph::test::gxBytes(squares(3), 600, 100, 0));
    {
        QFile f(sliced);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified.addSecs(2), QFileDevice::FileModificationTime));
    }
    preview(sliced);
    CurrentPrinter printer(simModel(kKivII));
    EXPECT_EQ(send(printer, kKivII, QMessageBox::No), QStringList());
    EXPECT_EQ(printer.printer.file("0:/user/over.gx"), bytesOf(sliced));
}

// A copy of the program's own print that a full disk cut short, inside a line and without its
// end code, is asked about from the preview as one that may be cut off: No sends nothing, Yes
// sends the copy as it is. The whole file goes without a word.
TEST_F(SendToItsMachineTest, ACutOffCopyOfASlicedFileIsAskedAboutBeforeItIsSent)
{
    const QString sliced = sliceFor(kKivII, QStringLiteral("whole.gx"));
    {
        CurrentPrinter printer(simModel(kKivII));
        EXPECT_EQ(send(printer, kKivII, QMessageBox::No), QStringList());
        EXPECT_EQ(printer.printer.file("0:/user/whole.gx"), bytesOf(sliced));
    }
    const std::string whole = bytesOf(sliced);
    // Inside a line, not just after a letter: a letter without its number is asked about itself.
    std::size_t cut = whole.size() * 3 / 4;
    const auto lineEndOrLetter = [](char c) {
        return c == '\n' || c == '\r' || std::isalpha(static_cast<unsigned char>(c));
    };
    while (lineEndOrLetter(whole[cut - 1]))
        --cut;
    const std::string copy = whole.substr(0, cut);
    ASSERT_GT(whole.rfind("M18"), cut) << "the end code is cut off";
    uiState()->setUiMode(0, nullptr);
    preview(write(QStringLiteral("copy.gx"), copy));
    const QString question = text(809).arg(QStringLiteral("copy.gx"), QStringLiteral("KIV II"), text(819)) + "\n\n"
                             + text(808);
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        CurrentPrinter printer(simModel(kKivII));
        EXPECT_EQ(send(printer, kKivII, answer), QStringList{question});
        if (answer == QMessageBox::Yes)
            EXPECT_EQ(printer.printer.file("0:/user/copy.gx"), copy);
        else
            EXPECT_EQ(printer.printer.file_count(), 0u);
    }
}

// A file made for a wider machine than the one chosen goes beyond it in the preview: Send refuses
// it, naming first the machine the file was made for, then how far it goes, with the line that
// goes that far.
TEST_F(SendToItsMachineTest, TheRangeRefusalNamesTheMachineTheFileWasMadeFor)
{
    const engine::MachineRecord record{kKivII, DataMgr::machine(kKivII).name};
    const std::string gcode =
        record.lines().toStdString() + ";layer:0.2\nG1 Z0.2 F600\nG1 X0 Y0\nG1 X100 Y0 E1\nG1 X100 Y10 E2\n";
    uiState()->setMachineId(kKiv, nullptr);
    const QString name = QStringLiteral("wide.gx");
    preview(write(name, graph::test::gxBytes(gcode, 600, 100, 0)));
    CurrentPrinter printer(simModel(kKiv));
    const QStringList texts = send(printer, kKiv, QMessageBox::Ok);

    const QString farthest = text(829).arg(QString::number(record.lines().count('\n') + 4), "G1 X100 Y0 E1");
    const QString refusal = text(917).arg(name, machineName(kKivII), machineName(kKiv)) + "\n\n"
                            + text(864).arg(name, machineName(kKiv), text(865).arg("X", "100", farthest, "75"));
    EXPECT_EQ(texts, QStringList{refusal});
    EXPECT_EQ(printer.printer.file_count(), 0u);
}
