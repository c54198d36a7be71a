// The recent-files menu against the settings' own list and the file manager's signals.
#include "DocumentTestSupport.h"
#include "../RecentMenuEntries.h"

#include "back/RecentFileMenu.h"

#include <QSettings>

#include <memory>

namespace {

// Checks one list in three places: the menu's entries, config()->recentFile and the settings file.
// The list and the file keep the oldest entry first while the menu shows the newest first, hence
// the reversed() in the comparisons. A test that needs earlier entries puts them into
// config()->recentFile before makeMenu().
class RecentFileMenuTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // Entries left by an earlier test would otherwise appear in the new menu, which the first
        // test expects to start disabled.
        config()->recentFile.clear();
        ConfigMgr::syncHistory();
    }

    std::unique_ptr<RecentFileMenu> makeMenu() { return std::make_unique<RecentFileMenu>(nullptr); }

    // The list as the settings file holds it.
    static QStringList stored()
    {
        QSettings file(config()->m_settings.fileName(), QSettings::IniFormat);
        return file.value("history/recentFile").toStringList();
    }
    static QStringList names(int first, int last)
    {
        QStringList list;
        // Both ends count: names(2, 16) gives the 15 names f2 to f16, oldest first like the stored
        // list.
        for (int i = first; i <= last; ++i)
            list << QStringLiteral("/models/f%1.stl").arg(i);
        return list;
    }
};

} // namespace

TEST_F(RecentFileMenuTest, LoadedFilesEnterNewestOnTop)
{
    config()->autoLayout = true;
    auto menu = makeMenu();
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->actions().last()->text(), text(50));

    const QStringList files{cube("a.stl"), cube("b.stl", 5), cube("c.stl", 4)};
    TaskEnds ends;
    ASSERT_TRUE(loadDlgMgr()->loadFile(files));
    ASSERT_TRUE(ends.waitStops(1));
    EXPECT_EQ(recentEntries(*menu), reversed(files));
    EXPECT_EQ(config()->recentFile, files);
    EXPECT_EQ(stored(), files);
    EXPECT_TRUE(menu->isEnabled());

    // The newest again: nothing changes and nothing is written.
    config()->connectMode = 7;
    // The 7 so far exists only in memory and serves as a probe: if this call wrote the history, it
    // would turn up in the file.
    menu->addFile(files.last());
    EXPECT_EQ(recentEntries(*menu), reversed(files));
    QSettings file(config()->m_settings.fileName(), QSettings::IniFormat);
    EXPECT_NE(file.value("history/connectMode").toInt(), 7);
    config()->connectMode = 0;

    // A file already listed moves to the newest place instead of appearing twice: a, b, c becomes
    // b, c, a in the list and a, c, b in the menu.
    menu->addFile(files.first());
    EXPECT_EQ(recentEntries(*menu), (QStringList{files[0], files[2], files[1]}));
    EXPECT_EQ(stored(), (QStringList{files[1], files[2], files[0]}));

    menu->clearFile();
    EXPECT_TRUE(recentEntries(*menu).isEmpty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->actions().size(), 2) << "the separator and the clear entry stay";
}

TEST_F(RecentFileMenuTest, FifteenEntriesAtMost)
{
    auto menu = makeMenu();
    for (const QString& name : names(1, 16))
        menu->addFile(name);
    EXPECT_EQ(recentEntries(*menu), reversed(names(2, 16))) << "the 16th pushes the oldest out";
    EXPECT_EQ(stored(), names(2, 16));

    // Backslashes become the platform's separators.
    menu->addFile(QStringLiteral("\\models\\f17.stl"));
    EXPECT_EQ(recentEntries(*menu).first(), QStringLiteral("/models/f17.stl"));
    EXPECT_EQ(recentEntries(*menu).size(), 15);
}

TEST_F(RecentFileMenuTest, ALongerStoredListIsShownWholeAndShrinksStepByStep)
{
    config()->recentFile = names(1, 20);
    auto menu = makeMenu();
    EXPECT_EQ(recentEntries(*menu), reversed(names(1, 20)));

    menu->addFile(QStringLiteral("/models/new.stl"));
    // f1 drops out as the new name joins, so 20 entries stay 20 although the usual limit is 15.
    EXPECT_EQ(config()->recentFile, names(2, 20) << QStringLiteral("/models/new.stl"));
    EXPECT_EQ(recentEntries(*menu), reversed(config()->recentFile)) << "the menu shows the list";

    menu->addFile(QStringLiteral("/models/f10.stl"));
    // f10 only changes its place, so going from 20 to 19 means that one other entry was dropped.
    EXPECT_EQ(config()->recentFile.size(), 19);
    EXPECT_EQ(recentEntries(*menu), reversed(config()->recentFile));
    EXPECT_EQ(stored(), config()->recentFile);
}

// An entry whose file is gone stays; the load reports it, and why.
TEST_F(RecentFileMenuTest, ChoosingAnEntryOpensItAgain)
{
    config()->recentFile = QStringList{path("gone.stl")};
    auto menu = makeMenu();
    ASSERT_EQ(recentEntries(*menu).size(), 1);
    TaskEnds ends;
    menu->actions().first()->trigger();
    ASSERT_TRUE(ends.waitStops(1));
    EXPECT_EQ(ends.events, QStringList{loadFailed(path("gone.stl"), noSuchFile())});
    EXPECT_EQ(recentEntries(*menu), QStringList{path("gone.stl")});
}

// A file name shows only its characters in the menu, an ampersand as itself; choosing the
// entry opens the file under the name it really has.
TEST_F(RecentFileMenuTest, NamesShowAsPlainTextAndOpenAsTheyAre)
{
    const QString name = path(QString::fromUtf8("R&D \u202Egnp\u2028\x07\x1B[2J.stl"));
    config()->recentFile = QStringList{name};
    auto menu = makeMenu();
    ASSERT_EQ(recentEntries(*menu).size(), 1);
    // Qt takes a single ampersand as a mnemonic mark, so it is doubled. The direction override,
    // line separator, bell and escape characters vanish, while the printable "[2J" after the
    // escape stays.
    EXPECT_EQ(recentEntries(*menu).first(), path(QStringLiteral("R&&D gnp[2J.stl")));
    TaskEnds ends;
    menu->actions().first()->trigger();
    ASSERT_TRUE(ends.waitStops(1));
    // The label has lost characters of the name, so the load cannot be working from the label.
    EXPECT_EQ(ends.events, QStringList{loadFailed(name, noSuchFile())});
    EXPECT_EQ(config()->recentFile, QStringList{name});
}
