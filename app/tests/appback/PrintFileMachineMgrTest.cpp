// Which machine a print file was sliced for: known under every name of the file, and only
// while the file is as the run left it.
#include "back/PrintFileMachineMgr.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

DatMachine machine(DMachineId id, const char* name)
{
    DatMachine m;
    m.id = id;
    m.name = QString::fromLatin1(name);
    return m;
}

class PrintFileMachineMgrTest : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // Sets the file's time of change, as a writer does that the clock's resolution hides.
    static void touch(const QString& path, const QDateTime& modified)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // The machine's id, or -1 when it is not known.
    static int idOf(const QString& path)
    {
        const auto m = notes()->machineOf(path);
        return m ? m->id : -1;
    }
    static PrintFileMachineMgr* notes() { return Singleton<PrintFileMachineMgr>::instance(); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(PrintFileMachineMgrTest, KnownUnderEveryNameOfTheFile)
{
    const QString path = write(QStringLiteral("part.gx"), "G1 X1\n");
    notes()->noteSliced(path, machine(9, "KIV"));
    const auto m = notes()->machineOf(path);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->id, 9);
    EXPECT_EQ(m->name, QStringLiteral("KIV"));

    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(idOf(m_dir.path() + QStringLiteral("/sub/../part.gx")), 9);
    const QString link = m_dir.filePath(QStringLiteral("link.gx"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(idOf(link), 9);
    EXPECT_EQ(idOf(write(QStringLiteral("other.gx"), "G1 X1\n")), -1) << "a file of the same bytes";
    EXPECT_EQ(idOf(m_dir.filePath(QStringLiteral("missing.gx"))), -1);
}

TEST_F(PrintFileMachineMgrTest, AFileWrittenSinceTheRunIsUnknown)
{
    const QString longer = write(QStringLiteral("longer.gx"), "G1 X1\n");
    notes()->noteSliced(longer, machine(9, "KIV"));
    write(QStringLiteral("longer.gx"), "G1 X1\nG1 X2\n");
    EXPECT_EQ(idOf(longer), -1);

    // Rewritten to the same size, as another slicer run of the same model might.
    const QString same = write(QStringLiteral("same.gx"), "G1 X1\n");
    notes()->noteSliced(same, machine(9, "KIV"));
    const QDateTime modified = QFileInfo(same).lastModified();
    write(QStringLiteral("same.gx"), "G1 X2\n");
    touch(same, modified.addSecs(2));
    EXPECT_EQ(idOf(same), -1);

    const QString gone = write(QStringLiteral("gone.gx"), "G1 X1\n");
    notes()->noteSliced(gone, machine(9, "KIV"));
    ASSERT_TRUE(QFile::remove(gone));
    EXPECT_EQ(idOf(gone), -1);
    write(QStringLiteral("gone.gx"), "G1 X1\n");
    touch(gone, modified.addSecs(4));
    EXPECT_EQ(idOf(gone), -1) << "a new file under the old name";
}

TEST_F(PrintFileMachineMgrTest, TheLatestRunCounts)
{
    const QString path = write(QStringLiteral("part.gx"), "G1 X1\n");
    notes()->noteSliced(path, machine(9, "KIV"));
    write(QStringLiteral("part.gx"), "G1 X1\nG1 X2\n");
    notes()->noteSliced(path, machine(6, "KIV II"));
    EXPECT_EQ(idOf(path), 6);
}

// The record a run writes at the start of a print file's G-code tells its machine wherever the
// file went, without a note of this session: by the catalogue's name where the catalogue has
// the machine, by the file's own name else. A record after the first command, or in a file
// that holds no G-code text, tells nothing.
TEST_F(PrintFileMachineMgrTest, AFilesOwnRecordTellsItsMachine)
{
    const QByteArray header = [] {
        QByteArray h(58, '\0');
        h.replace(0, 11, "xgcode 1.0\n");
        h[24] = 58;
        return h;
    }();
    const struct
    {
        const char* name;
        QByteArray bytes;
        int id; // -1: unknown
        const char* machine;
    } cases[] = {
        {"kiv.gx", header + ";machine_id:9\n;machine_name:Old name\nG28\n", 9, "KIV"},
        {"far.gcode", ";machine_id:77\n;machine_name:Far\nG28\n", 77, "Far"},
        {"late.g", "G28\n;machine_id:9\n", -1, ""},
        {"resin.svgx", ";machine_id:9\n", -1, ""},
        {"cut.gx", "xgcode 1.0\n;machine_id:9\n", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = notes()->machineOf(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_EQ(m ? m->id : -1, c.id);
        if (m)
            EXPECT_EQ(m->name, QString::fromLatin1(c.machine));
    }
}
