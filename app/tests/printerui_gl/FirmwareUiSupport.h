#pragma once

#include "../DocumentView.h"
#include "../HoldTask.h"
#include "PrinterUiTestSupport.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"
#include "../appback/PrinterTestSupport.h"

#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/tasks/TaskBase.h"
#include "settings/DataMgr.h"
#include "settings/PathMgr.h"

#include "PtyFront.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <ostream>
#include <unistd.h>

inline UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
inline TaskMgr* taskMgr() { return Singleton<TaskMgr>::instance(); }

// The board-only machine as a hand-made record (the catalogue has none), made current
// through the test seam.
inline DatMachine boardMachine(const std::function<void(DatMachine&)>& edit = {})
{
    DatMachine machine = DataMgr::machine(6);
    machine.id = 5;
    machine.name = QStringLiteral("Board");
    machine.pid = -1;
    if (edit)
        edit(machine);
    return machine;
}

// Answers only a message box that shows one of `messages`, with OK; other boxes may come
// first.
inline ModalAnswer::Action okTo(const QStringList& messages)
{
    return [messages](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !messages.contains(box->text()))
            return false;
        box->button(QMessageBox::Ok)->click();
        return true;
    };
}

// How the tasks run meanwhile ended, by name: "finished", or "errored <code> <text>".
struct TaskEnds
{
    TaskEnds()
    {
        QObject::connect(taskMgr(), &TaskMgr::taskFinished, &context, [this](TaskBase*) { list << "finished"; });
        QObject::connect(taskMgr(), &TaskMgr::taskErrored, &context, [this](TaskBase*, TaskError e) {
            list << QStringLiteral("errored %1 %2").arg(e.code).arg(e.message);
        });
        QObject::connect(taskMgr(), &TaskMgr::taskStoped, &context, [this](TaskBase*) { ++stopped; });
    }
    bool waitStopped(int n = 1) { return waitUntil([this, n] { return stopped >= n; }); }
    QObject context;
    QStringList list;
    int stopped = 0;
};

// Opens a dialog that refuses with an information box; the box's text.
template <class D>
QString refusal(D& dlg)
{
    ModalAnswer box(ModalAnswer::press(QMessageBox::Ok));
    EXPECT_EQ(dlg.exec(), 0);
    return box.text();
}

// Holds the task thread until released.
struct BusyTaskThread
{
    BusyTaskThread() { EXPECT_TRUE(taskMgr()->doTask(&hold)); }
    HoldTask hold;
};

// The serial ports a test offers: links in a folder of its own standing for /dev.
struct SerialPortsFolder
{
    QTemporaryDir dir;
    SerialPortsFolder() { com::com_env().serial.folder = QFile::encodeName(dir.path()).toStdString(); }
    QString link(const QString& name, const std::string& target)
    {
        const QString path = dir.filePath(name);
        EXPECT_EQ(symlink(target.c_str(), QFile::encodeName(path).constData()), 0);
        return path;
    }
};

// The program's set-up with the printer seams; the current machine and the stored
// firmware are put back afterwards.
class FirmwareUiTest : public ::testing::Test
{
protected:
    ~FirmwareUiTest() override
    {
        for (const QString& type : m_types)
            QDir(QDir(Singleton<PathMgr>::instance()->m_userFirmwareDir).filePath(type)).removeRecursively();
        uiState()->setMachineId(6, nullptr);
    }

    // A downloaded image with an English note for a firmware type; its path.
    QString storeImage(const QString& type, const QString& name, const QByteArray& note = "notes")
    {
        m_types << type;
        const QDir folder(QDir(Singleton<PathMgr>::instance()->m_userFirmwareDir).filePath(type));
        folder.mkpath(QStringLiteral("."));
        QFile image(folder.filePath(name));
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("image bytes");
        QFile intro(folder.filePath(QFileInfo(name).completeBaseName() + QStringLiteral("_en_US.intro")));
        EXPECT_TRUE(intro.open(QIODevice::WriteOnly));
        intro.write(note);
        return folder.filePath(name);
    }

    bool m_view = (documentView("printerui_gl_tests"), true);
    ScopedCom com;
    QStringList m_types;
};
