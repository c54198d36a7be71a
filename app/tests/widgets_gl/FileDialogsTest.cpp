/*
 * Checks the save dialog's completed file names and its overwrite question, and the menu that
 * mirrors a folder tree, each against real files in a temporary folder. The dialog tests either
 * set a name and read back the result, or run the dialog modally with answers prepared beforehand,
 * since exec() returns only once the dialog is closed. The menu tests build a small tree with
 * links that lead back up it, then compare the menus' texts and the paths they report. Both
 * fixtures start the application before a widget is made.
 */
#include "WidgetsTestApp.h"
#include "../ModalAnswer.h"

#include "utils/Utils.h"
#include "widgets/FileSaveDlg.h"
#include "widgets/FileTreeMenu.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

class SaveDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { widgetsApp(); }

    // The project filter and the mesh filter, the mesh filter selected.
    std::unique_ptr<FileSaveDlg> make(const char* selected = "*.stl *.obj")
    {
        const QStringList project{"vxp"};
        const QStringList meshes{"stl", "obj"};
        auto dlg = std::make_unique<FileSaveDlg>(nullptr, "Save", m_dir.path(),
                                                 Utils::toQtFilter(&project, &meshes, nullptr));
        // Set before the filter is selected, because Qt wants this option in place before other
        // properties of the dialog are changed.
        dlg->setOption(QFileDialog::DontUseNativeDialog);
        // Qt looks a filter up by its whole text and ignores one it does not list, so a misspelt
        // argument would leave the first filter, the project's, selected.
        dlg->selectNameFilter(selected);
        return dlg;
    }

    void touch(const QString& name)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // googletest builds a new fixture for each test, so files touched in one test are gone in the
    // next.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SaveDlgTest, SelectedNameGetsTheSelectedFiltersSuffixUnlessItHasAKnownOne)
{
    struct Case
    {
        const char* filter;
        const char* typed;
        const char* result;
        bool appended;
    };
    const std::vector<Case> cases{
        {"*.stl *.obj", "part", "part.stl", true},
        {"*.stl *.obj", "part.OBJ", "part.OBJ", false},
        {"*.stl *.obj", "part.vxp", "part.vxp", false}, // another filter's suffix
        {"*.stl *.obj", "part.txt", "part.txt.stl", true},
        {"*.stl *.obj", "part.", "part..stl", true},
        {"*.stl *.obj", "Teil \xc3\xbc", "Teil \xc3\xbc.stl", true},
        {"*.vxp", "part", "part.vxp", true},
        {"*.vxp", "part.Stl", "part.Stl", false},
    };
    for (const Case& c : cases) {
        auto dlg = make(c.filter);
        dlg->selectFile(QString::fromUtf8(c.typed));
        // Starts as the opposite of the expected value, so the check fails unless the call writes
        // the flag: for "part.OBJ" it goes in true and has to come out false.
        bool appended = !c.appended;
        EXPECT_EQ(dlg->getSelectedFile(&appended), m_dir.filePath(QString::fromUtf8(c.result))) << c.typed;
        EXPECT_EQ(appended, c.appended) << c.typed;
        EXPECT_EQ(dlg->getSelectedFile(), m_dir.filePath(QString::fromUtf8(c.result))) << c.typed;
    }
}

TEST_F(SaveDlgTest, ReplacingAFileUnderTheCompletedNameNeedsAYes)
{
    touch("part.stl");
    struct Case
    {
        const char* name;
        ModalAnswer::Action answer;
        int result;
    };
    const std::vector<Case> cases{
        {"No", ModalAnswer::press(QMessageBox::No), 0},
        {"Escape", ModalAnswer::key(Qt::Key_Escape), 0},
        {"close", ModalAnswer::close(), 0},
        {"Yes", ModalAnswer::press(QMessageBox::Yes), 1},
    };
    for (const Case& c : cases) {
        auto dlg = make();
        // Both answers are set up before exec(), which blocks: the first types "part" into the
        // file dialog, the second answers the question that the completed name "part.stl" raises.
        ModalAnswer typing(ModalAnswer::typeFileName("part"));
        ModalAnswer question(c.answer);
        EXPECT_EQ(dlg->exec(), c.result) << c.name;
        EXPECT_TRUE(typing.answered()) << c.name;
        ASSERT_TRUE(question.answered()) << c.name;
        EXPECT_EQ(question.title(), "Warning");
        EXPECT_EQ(question.text(), QStringLiteral("The file %1 already exists. Do you want to overwrite it?")
                                       .arg(m_dir.filePath("part.stl")));
    }
}

TEST_F(SaveDlgTest, NoQuestionWithoutAnExistingCompletedName)
{
    touch("typed.stl");
    struct Case
    {
        const char* name;
        ModalAnswer::Action dialog;
        int result;
    };
    const std::vector<Case> cases{
        {"new name", ModalAnswer::typeFileName("fresh"), 1},
        // A typed name with its suffix is the toolkit dialog's own business.
        {"existing name as typed", ModalAnswer::typeFileName("typed.stl"), 1},
        {"cancelled", ModalAnswer::cancelFileDialog(), 0},
    };
    for (const Case& c : cases) {
        auto dlg = make();
        // Turns off Qt's own overwrite question, so that a question seen here would be the one
        // FileSaveDlg asks.
        dlg->setOption(QFileDialog::DontConfirmOverwrite);
        ModalAnswer dialog(c.dialog);
        // Meant to stay unused; the check below fails if a question came up and took this No.
        ModalAnswer question(ModalAnswer::press(QMessageBox::No));
        EXPECT_EQ(dlg->exec(), c.result) << c.name;
        EXPECT_TRUE(dialog.answered()) << c.name;
        EXPECT_FALSE(question.answered()) << c.name;
    }
}

namespace {

QStringList entries(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    return texts;
}

// Null both when no entry has the text and when the entry found is a plain one without a submenu.
QMenu* submenu(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action->menu();
    }
    return nullptr;
}

QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// root/  a.STL  b.txt  .hidden.stl  empty/  loop -> root
//        sub/  d.stl  toEmpty -> ../empty  up -> ..  deeper/  c.obj  back -> ..
class TreeMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        widgetsApp();
        QDir root(m_root.path());
        for (const char* dir : {"empty", "sub/deeper"})
            ASSERT_TRUE(root.mkpath(dir));
        for (const char* file : {"a.STL", "b.txt", ".hidden.stl", "sub/d.stl", "sub/deeper/c.obj"}) {
            QFile f(root.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        link(".", "loop");
        // A relative target is resolved from the folder that holds the link, so this one leads
        // from sub to the root's empty folder.
        link("../empty", "sub/toEmpty");
        link("..", "sub/up");
        link("..", "sub/deeper/back");
    }

    void link(const char* target, const char* name)
    {
        ASSERT_TRUE(QFile::link(target, QDir(m_root.path()).filePath(name))) << name;
    }

    QString path(const char* name) const { return QDir(m_root.path()).filePath(name); }

    QTemporaryDir m_root;
    const QStringList m_suffixes{"stl", "obj"};
};

} // namespace

TEST_F(TreeMenuTest, FoldersBecomeSubmenusAndMatchingFilesEntries)
{
    FileTreeMenu menu(m_root.path(), m_suffixes, nullptr);
    // Three of the root's six entries remain: b.txt has another suffix, .hidden.stl is hidden, and
    // loop leads back to the root. a.STL shows that suffixes match whatever their case.
    EXPECT_EQ(entries(&menu), (QStringList{"a.STL", "empty", "sub"}));
    ASSERT_NE(submenu(&menu, "empty"), nullptr);
    EXPECT_TRUE(entries(submenu(&menu, "empty")).isEmpty());

    // Links back up the tree are left out; a link to a folder elsewhere is a folder.
    const QMenu* sub = submenu(&menu, "sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(entries(sub), (QStringList{"d.stl", "deeper", "toEmpty"}));
    ASSERT_NE(submenu(sub, "deeper"), nullptr);
    EXPECT_EQ(entries(submenu(sub, "deeper")), QStringList{"c.obj"});
}

TEST_F(TreeMenuTest, ChoiceAtAnyDepthReachesTheTopMenuOnce)
{
    FileTreeMenu menu(m_root.path(), m_suffixes, nullptr);
    // QMenu has a triggered signal of its own that carries the action, so the overload with the
    // path has to be named.
    QSignalSpy chosen(&menu, qOverload<const QString&>(&FileTreeMenu::triggered));
    QMenu* deeper = submenu(submenu(&menu, "sub"), "deeper");
    ASSERT_NE(deeper, nullptr);
    entry(deeper, "c.obj")->trigger();
    // The entry sits two submenus down, yet the top menu reports it once, not once per level.
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toString(), path("sub/deeper/c.obj"));

    entry(&menu, "a.STL")->trigger();
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[1][0].toString(), path("a.STL"));
}

TEST_F(TreeMenuTest, MissingFolderGivesAnEmptyMenu)
{
    // The second path runs through a plain file, so it cannot be a folder either.
    for (const char* missing : {"none", "a.STL/inside a file"}) {
        FileTreeMenu menu(path(missing), m_suffixes, nullptr);
        EXPECT_TRUE(menu.actions().isEmpty()) << missing;
    }
    // Started inside the tree through a link, the chain still stops the loop.
    FileTreeMenu menu(path("sub/up"), m_suffixes, nullptr);
    EXPECT_EQ(entries(&menu), (QStringList{"a.STL", "empty", "sub"}));
    EXPECT_EQ(entries(submenu(&menu, "sub")), (QStringList{"d.stl", "deeper", "toEmpty"}));
}
