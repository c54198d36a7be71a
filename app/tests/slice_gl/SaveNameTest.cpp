// Choosing the output file: names the printer cannot take are offered shortened, and the
// file already there stays until a run replaces it.
#include "SliceTestSupport.h"

#include "settings/CustomPrefMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgExpert.h"

#include <QDir>
#include <QLineEdit>

namespace {

using SaveNameTest = SliceTest;

// `bytes` is the length of the whole name with its extension: 36 with ".gx" gives 33 times "n" and
// then ".gx". Plain ASCII letters keep the byte count equal to the character count. `ext` has to
// be shorter than `bytes`.
QString repeatedName(int bytes, const QString& ext)
{
    return QString(bytes - ext.size(), QLatin1Char('n')) + ext;
}

// Notes the name the save dialog offers, then closes it.
ModalAnswer::Action noteOfferedName(QString& offered)
{
    // `offered` is held by reference, so it has to outlive the action. A widget that is no file
    // dialog, or has no such edit, returns false and counts as not answered. The edit is looked up
    // by the object name it has in Qt's own file dialog.
    return [&offered](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return false;
        offered = edit->text();
        // Rejecting makes the caller's getSaveName return false, so no name is chosen by a test
        // that only reads the offer.
        dlg->reject();
        return true;
    };
}

TEST_F(SaveNameTest, NameAtTheLimitIsTakenAsItIs)
{
    // 33 letters and ".gx" make 36, the longest name taken without a question; the single answer
    // counted below shows that no box followed the file dialog.
    const QString name = path(repeatedName(36, QStringLiteral(".gx")));
    QStringList filters;
    Answers answers({chooseFile(name, &filters)});
    QString chosen;
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, name);
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(filters, (QStringList{QStringLiteral("(*.gx)"), QStringLiteral("(*.g *.gcode)")}));
}

TEST_F(SaveNameTest, LongerNameIsOfferedShortened)
{
    const QString name = path(repeatedName(37, QStringLiteral(".gx")));
    const QString shortName = repeatedName(36, QStringLiteral(".gx"));
    // 37 is one over the limit: one "n" goes and the extension stays. The question names the bare
    // file, while the result carries the folder as well.
    Answers answers({chooseFile(name), pressOn(text(583).arg(shortName), QMessageBox::Yes)});
    QString chosen;
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, path(shortName));
    EXPECT_TRUE(answers.done());
    // Titles are counted from 0 in the order of the answers, so 1 is the question about the
    // shortened name.
    EXPECT_EQ(answers.titles.value(1), text(14));
}

TEST_F(SaveNameTest, ShortenedNameThatExistsIsAskedAboutAndNoChoosesAgain)
{
    const QString shortName = repeatedName(36, QStringLiteral(".gx"));
    const QString existing = writeBytes(shortName, "old bytes");
    // The file dialog only saw the 40-character name, which does not exist, so the question about
    // replacing the 36-character one has to come from getSaveName. No leads back to the file
    // dialog, where "other.gx" is short and new and needs no further box.
    Answers answers({chooseFile(path(repeatedName(40, QStringLiteral(".gx")))),
                     pressOn(text(583).arg(shortName), QMessageBox::Yes),
                     pressOn(text(519).arg(existing), QMessageBox::No), chooseFile(path(QStringLiteral("other.gx")))});
    QString chosen;
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, path(QStringLiteral("other.gx")));
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(answers.titles.value(2), text(37));
    EXPECT_EQ(bytesOf(existing), QByteArray("old bytes"));

    // Yes keeps the shortened name; the old file is still whole until a run replaces it.
    Answers again({chooseFile(path(repeatedName(40, QStringLiteral(".gx")))),
                   pressOn(text(583).arg(shortName), QMessageBox::Yes),
                   pressOn(text(519).arg(existing), QMessageBox::Yes)});
    // `chosen` still holds "other.gx" from the first round, so the check after this call proves
    // that it was written anew.
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, existing);
    EXPECT_TRUE(again.done());
    EXPECT_EQ(bytesOf(existing), QByteArray("old bytes"));
}

TEST_F(SaveNameTest, NoAsksForAnotherNameAndCancelGivesNone)
{
    const QString name = repeatedName(37, QStringLiteral(".gx"));
    Answers answers({chooseFile(path(name)), pressOn(text(583).arg(repeatedName(36, QStringLiteral(".gx"))),
                                                     QMessageBox::No),
                     ModalAnswer::cancelFileDialog()});
    // Starts non-empty to show that a cancelled choice clears the name instead of leaving the
    // caller's old one.
    QString chosen = QStringLiteral("before");
    EXPECT_FALSE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(answers.done());
    EXPECT_FALSE(QFileInfo::exists(path(name)));
}

TEST_F(SaveNameTest, X3gMachineHasItsOwnLimitFilterAndText)
{
    // The changed entry decides the limit, the filter and the wording: here the longest name is
    // 30, that is 26 letters and ".x3g", and 31 brings the question.
    useMachine(6, [](DatMachine& m) {
        m.id = 5;
        m.name = QStringLiteral("Test Printer");
    });
    const QString shortName = repeatedName(30, QStringLiteral(".x3g"));
    QStringList filters;
    Answers answers({chooseFile(path(repeatedName(31, QStringLiteral(".x3g"))), &filters),
                     pressOn(text(604).arg(QStringLiteral("Test Printer"), shortName), QMessageBox::Yes)});
    QString chosen;
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, path(shortName));
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(filters, QStringList{QStringLiteral("*.x3g")});
}

TEST_F(SaveNameTest, FolderAtThePathIsRefused)
{
    const QString shortName = repeatedName(36, QStringLiteral(".gx"));
    // A folder that bears the very name the shortening yields. It is asked about like an existing
    // file, and only after Yes is it refused, which ends the choice with false instead of a new
    // file dialog.
    ASSERT_TRUE(QDir().mkpath(path(shortName)));
    Answers answers({chooseFile(path(repeatedName(37, QStringLiteral(".gx")))),
                     pressOn(text(583).arg(shortName), QMessageBox::Yes),
                     pressOn(text(519).arg(path(shortName)), QMessageBox::Yes),
                     pressOn(text(575).arg(path(shortName)), QMessageBox::Ok)});
    QString chosen;
    EXPECT_FALSE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(answers.titles.value(3), text(10));
    EXPECT_TRUE(QFileInfo(path(shortName)).isDir());
}

// A folder that takes no new file: the run could not write beside the output.
TEST_F(SaveNameTest, FolderThatCannotTakeTheFileIsRefused)
{
    const QString notFolder = writeBytes(QStringLiteral("plain.txt"), "a file, not a folder");
    // A path below a plain file cannot be created whatever rights the user has, so the refusal
    // does not depend on permissions. The name is short, so no question about its length comes
    // first.
    const QString target = notFolder + QStringLiteral("/part.gx");
    Answers answers({chooseFile(target), pressOn(text(575).arg(target), QMessageBox::Ok)});
    QString chosen;
    EXPECT_FALSE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(bytesOf(notFolder), QByteArray("a file, not a folder"));
}

TEST_F(SaveNameTest, ExistingFileIsKept)
{
    const QString existing = writeBytes(QStringLiteral("old.gx"), "old bytes");
    // The dialog asks itself before a typed name replaces a file.
    Answers answers({chooseFile(existing), ModalAnswer::press(QMessageBox::Yes)});
    QString chosen;
    EXPECT_TRUE(sliceAid()->getSaveName(chosen, nullptr));
    EXPECT_EQ(chosen, existing);
    EXPECT_TRUE(answers.done());
    EXPECT_EQ(bytesOf(existing), QByteArray("old bytes"));
}

// The name offered is that of the newest model on the plate: a file that did not load, or
// whose models were deleted at the repair offer after a faulty load, leaves it as it was.
TEST_F(SaveNameTest, OfferedNameComesFromTheModelsOnThePlate)
{
    load(cube(QStringLiteral("bunny.stl")));
    auto open = cwmesh::Simple3DObject::makeCube(10);
    // Six indices are two triangles; without them the cube has a hole, and loading it brings up
    // the repair offer.
    open->indices.resize(open->indices.size() - 6);
    // The name holds markup on purpose: the box is expected to show it literally, as the label in
    // the table below spells it.
    const QString faulty = path(QStringLiteral("<h1>BIG<br>x.stl"));
    ASSERT_EQ(cwmesh::MeshLoader::saveMesh(faulty.toStdString(), {{open, cwmesh::Matrix4()}}, true, nullptr, nullptr),
              0);
    const QString unreadable = writeBytes(QStringLiteral("<h1>BIG<br>y.stl"), "<h1>BIG<br>not a mesh");
    const struct
    {
        const char* name;
        QString file;
        std::vector<ModalAnswer::Action> answers;
    } failed[] = {
        {"faulty, deleted at the repair offer", faulty, {pressLabel(QStringLiteral("<h1>BIG<br>x\n\n") + text(545), text(141))}},
        {"not a mesh", unreadable, {}},
    };
    for (const auto& f : failed) {
        // The answers and the log are set up before the load starts, so that neither an early box
        // nor an early stop is missed.
        Answers answers(f.answers);
        TaskLog log;
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(f.file)) << f.name;
        ASSERT_TRUE(log.waitStops(1)) << f.name;
        // The stop of the task alone is not enough, since the repair offer may still be open; the
        // models are counted once it is answered and nothing runs.
        ASSERT_TRUE(waitUntil([&] { return answers.done() && !taskMgr()->isBusy(); })) << f.name;
        QCoreApplication::processEvents();
        ASSERT_EQ(models().size(), 1u) << f.name;

        QString offered;
        Answers dialog({noteOfferedName(offered)});
        QString chosen;
        EXPECT_FALSE(sliceAid()->getSaveName(chosen, nullptr)) << f.name;
        // The name is offered without an extension, and neither failed file has replaced it.
        EXPECT_EQ(offered, QStringLiteral("bunny")) << f.name;
    }
}

// A model left out names no file: with the box on the plate and the cone, loaded after it, off
// the plate, "continue" offers the box's name in both dialogs.
TEST_F(SaveNameTest, OfferedNameComesFromTheModelsSlicedNotOneLeftOut)
{
    StoredSlicing stored;
    uiState()->setMachineId(6, nullptr);
    CfgSlice& cfg = Singleton<ConfigMgr>::instance()->m_slice;
    cfg.printAfterSlice = cfg.previewAfterSlice = false;
    cfg.machines.at(6) = CfgSliceMachine{1, 1, SSupportNone, SRaftNone, SSlnStandard, false, false};
    // A copy, not a reference: it is put back after both dialogs have run.
    const CfgSliceExpert expertCfg = Singleton<ConfigMgr>::instance()->m_sliceExpert;
    CustomPrefMgr profiles(path(QStringLiteral("profiles")));
    load(cube(QStringLiteral("box.stl")));
    load(cube(QStringLiteral("cone.stl")));
    // The cone is the newest model, so a name taken simply from the last one loaded would be
    // "cone" and fail the test. The check below makes sure that it really left the plate, without
    // which the question to continue would not come.
    graphMgr()->movePickedModel(500.0f, 0.0f, 0.0f); // the model just loaded is picked
    ASSERT_EQ(graphMgr()->modelsOffPlate().size(), 1u);
    for (const bool expert : {false, true}) {
        SCOPED_TRACE(expert ? "expert dialog" : "basic dialog");
        QString offered;
        const ModalAnswer::Action pressOk = pressOnSliceDialog(true);
        const ModalAnswer::Action noteOffered = noteOfferedName(offered);
        const ModalAnswer::Action cancel = pressOnSliceDialog(false);
        // The order follows the dialogs: OK, Yes to continuing without the cone, the save dialog
        // read and rejected, then Cancel, because the slice dialog is still open after a rejected
        // name.
        Answers answers({pressOk, pressOn(text(548), QMessageBox::Yes), noteOffered, cancel});
        execSliceDialog(expert, &profiles);
        EXPECT_TRUE(answers.done()) << answers.count();
        EXPECT_EQ(offered, QStringLiteral("box"));
    }
    Singleton<ConfigMgr>::instance()->m_sliceExpert = expertCfg;
    ConfigMgr::syncSliceExpert();
}

} // namespace
