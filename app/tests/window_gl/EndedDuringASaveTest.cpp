// An end from outside (a logout, a shutdown, the terminal gone, an interrupt) that comes while
// a project is being saved, its new file held in its flush as on a disk that stops answering:
// the save cannot finish within the end's bound, so it leaves nothing. The project stays as it
// was, whole, and no unfinished file is left beside it.
#include "OwnDisplay.h"
#include "ProgramUnderTest.h"
#include "WindowTestApp.h"
#include "../WaitUntil.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The program of THREADS_LEFT_PROGRAM, saving `project` twice once it has loaded `model`, the
// second save held in its flush.
class SavingProgram
{
public:
    SavingProgram(const OwnDisplay& display, const QString& model, const QString& project)
    {
        EXPECT_TRUE(writeEarlierStart(m_home));
        QProcessEnvironment env = programEnvironment(display, m_home.path());
        env.insert(QStringLiteral("STRATIVO_TEST_HELD_SAVE"), project);
        startProgram(m_process, QStringLiteral(THREADS_LEFT_PROGRAM), {model}, env);
    }
    ~SavingProgram() { killIfRunning(m_process); }

    bool running() const { return m_process.state() == QProcess::Running; }
    void signal(int number) const { ::kill(pid_t(m_process.processId()), number); }
    // Only against a hang: a program that stays up fails the test.
    bool ended() { return m_process.waitForFinished(60000); }
    int status() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
    // Everything the program wrote so far.
    QString output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    QString log() { return output() + logIn(m_home.path()); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_output;
};

QStringList unfinishedIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EndedDuringASave, TheProjectStaysWholeAndNoUnfinishedFileIsLeft)
{
    windowApp();
    OwnDisplay display;
    ASSERT_TRUE(display.started()) << "no X server for the program";
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString folder = QFileInfo(files.path()).canonicalFilePath();
    const QString model = folder + QStringLiteral("/bunny.stl");
    const auto torus = cwmesh::Simple3DObject::makeTorus(20.0f, 5.0f, 40, 40);
    ASSERT_EQ(cwmesh::MeshLoader::saveMesh(model.toStdString(), {{torus, cwmesh::Matrix4::identity}}, true,
                                           nullptr, nullptr),
              0);
    const QString project = folder + QStringLiteral("/bunny.vxp");
    const struct
    {
        const char* name;
        int signal;
    } cases[] = {
        {"SIGTERM", SIGTERM},
        {"SIGINT", SIGINT},
        {"SIGHUP", SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(project);
        SavingProgram program(display, model, project);
        ASSERT_TRUE(waitUntil([&] { return program.output().contains(QStringLiteral("test: flush held"))
                                           || !program.running(); }, 120000))
            << program.log().toStdString();
        ASSERT_TRUE(program.running()) << program.log().toStdString();
        ASSERT_TRUE(program.output().contains(QStringLiteral("test: saved once")));
        const QByteArray saved = bytesOf(project);
        ASSERT_FALSE(saved.isEmpty()) << "the first save wrote the project";
        ASSERT_EQ(unfinishedIn(folder).size(), 1) << "the held save's file lies beside the project";

        program.signal(c.signal);
        ASSERT_TRUE(program.ended()) << "still up after the signal";
        const QString log = program.log();
        EXPECT_EQ(program.status(), 0) << log.toStdString();
        EXPECT_EQ(bytesOf(project), saved) << "the project as the first save left it";
        EXPECT_EQ(unfinishedIn(folder), QStringList()) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("A save under way was cut by the end"))) << log.toStdString();
    }
}

} // namespace
