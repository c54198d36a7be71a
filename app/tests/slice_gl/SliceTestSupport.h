#pragma once

#include "../DocumentView.h"
#include "../Answers.h"
#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"
#include "../appback/PrinterTestSupport.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskGenSupport.h"
#include "settings/ConfigMgr.h"
#include "settings/CustomPrefMgr.h"
#include "settings/DataMgr.h"
#include "slice/SliceDlg.h"
#include "slice/SliceDlgAid.h"
#include "slice/SliceDlgExpert.h"

#include "MeshLoader.h"
#include "Simple3DObject.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QFileDialog>
#include <QGLWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>
#include <string>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }

inline QGLWidget& testView()
{
    return documentView("slice_gl_tests");
}

inline GraphMgr* graphMgr() { return Singleton<GraphMgr>::instance(); }
inline TaskMgr* taskMgr() { return Singleton<TaskMgr>::instance(); }
inline UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
inline SliceDlgAid* sliceAid() { return Singleton<SliceDlgAid>::instance(); }
inline MultiComMgr* comMgr() { return Singleton<MultiComMgr>::instance(); }
inline QString text(int id) { return TextMgr::ts(TextId{id}); }

// Makes a copy of a catalogue machine current, changed by `edit`, through the test seam.
template <class Edit>
void useMachine(int catalogueId, Edit edit)
{
    DatMachine machine = DataMgr::machine(catalogueId);
    edit(machine);
    uiState()->setMachineForTest(machine, nullptr);
}

// A file dialog: puts `name` into its name field at once and accepts; `filters` gets the
// dialog's filters.
inline ModalAnswer::Action chooseFile(const QString& name, QStringList* filters = nullptr)
{
    return [name, filters](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit)
            return false;
        if (filters)
            *filters = dlg->nameFilters();
        edit->setText(name);
        static_cast<QDialog*>(dlg)->accept();
        return true;
    };
}

inline QPushButton* buttonWithText(QWidget* w, const QString& label)
{
    for (auto* b : w->findChildren<QPushButton*>()) {
        if (b->text() == label && b->isVisible())
            return b;
    }
    return nullptr;
}

// A three-button question: presses the button with `label`.
inline ModalAnswer::Action pressLabel(const QString& boxText, const QString& label)
{
    return [boxText, label](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QPushButton* b = box && box->text() == boxText ? buttonWithText(box, label) : nullptr;
        if (!b)
            return false;
        b->click();
        return true;
    };
}

// A message box of exactly `text`: presses `button`.
inline ModalAnswer::Action pressOn(const QString& text, QMessageBox::StandardButton button)
{
    return [text, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || box->text() != text || !box->button(button))
            return false;
        box->button(button)->click();
        return true;
    };
}

// The end signals of the task runs and the tasks started, as the GUI thread sees them.
struct TaskLog : QObject
{
    QStringList events;
    QList<TaskBase*> started;
    int stops = 0;

    TaskLog()
    {
        connect(taskMgr(), &TaskMgr::taskStarted, this, [this](TaskBase* t) { started << t; });
        connect(taskMgr(), &TaskMgr::taskErrored, this, [this](TaskBase*, TaskError e) {
            events << QStringLiteral("errored %1").arg(e.code);
        });
        connect(taskMgr(), &TaskMgr::taskFinished, this, [this] { events << "finished"; });
        connect(taskMgr(), &TaskMgr::taskAborted, this, [this] { events << "aborted"; });
        connect(taskMgr(), &TaskMgr::taskStoped, this, [this] { ++stops; });
    }
    bool waitStops(int count) { return waitUntil([this, count] { return stops >= count; }, 180000); }
};

// A document of its own per test, in a folder of its own.
class SliceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testView().makeCurrent();
        ASSERT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }));
        uiState()->setUiMode(0, nullptr);
        graphMgr()->newProj();
        Singleton<ConfigMgr>::instance()->autoLayout = false;
        Singleton<ConfigMgr>::instance()->loadFileDir = m_dir.path();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitUntil([] { return !taskMgr()->isBusy(); }, 180000));
        QCoreApplication::processEvents();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString cube(const QString& name, float size = 10.0f)
    {
        auto mesh = cwmesh::Simple3DObject::makeCube(size);
        EXPECT_EQ(cwmesh::MeshLoader::saveMesh(path(name).toStdString(), {{mesh, cwmesh::Matrix4()}}, true,
                                               nullptr, nullptr),
                  0);
        return path(name);
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    static QByteArray bytesOf(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Loads through the load task and waits until it and the placing of its models are done.
    void load(const QString& file)
    {
        TaskLog log;
        LoadDlgMgr::s_loadTask.setFileList({file});
        ASSERT_TRUE(taskMgr()->doTask(&LoadDlgMgr::s_loadTask));
        ASSERT_TRUE(log.waitStops(1));
        QCoreApplication::processEvents();
        ASSERT_EQ(log.events, QStringList{"finished"});
    }
    static graph::ModelPtrs models()
    {
        graph::ModelPtrs all;
        graphMgr()->getModelList(all);
        return all;
    }
    // Lifts the document's models off the plate and generates the tree supports they then need.
    static void generateTreeSupports()
    {
        graphMgr()->pickAll();
        graphMgr()->movePickedModel(0.0f, 0.0f, 15.0f);
        uiState()->setUiMode(2, nullptr);
        graph::ModelPtrs all = models();
        TaskGenSupport generate;
        generate.setArgs(all, Singleton<ConfigMgr>::instance()->m_support);
        TaskLog log;
        ASSERT_TRUE(taskMgr()->doTask(&generate));
        ASSERT_TRUE(log.waitStops(1));
        uiState()->setUiMode(0, nullptr);
        QCoreApplication::processEvents();
        ASSERT_GT(graphMgr()->getModelSupportCnt(), 0);
        ASSERT_EQ(graphMgr()->getCurrentSupportType(), support::Tree);
    }
    // The base profile of the current machine, its temporary files in the test's folder.
    engine::SliceProfile baseProfile()
    {
        engine::SliceProfile profile;
        EXPECT_TRUE(sliceAid()->getBaseProfile(profile));
        profile.tempDir = path(QStringLiteral("work"));
        return profile;
    }

    QTemporaryDir m_dir;
};

// The stored slicing choices and the stored presets of the two catalogue machines, put back
// (and written) when a test that changes them ends.
class StoredSlicing
{
public:
    // Fixture members are made before SetUp: the program's set-up comes first here.
    StoredSlicing() : m_slice((testView(), Singleton<ConfigMgr>::instance()->m_slice))
    {
        for (int machine : {6, 9}) {
            for (const auto& entry : DataMgr::machine(machine).solutions.at(0.4f).single) {
                for (int level = 0; level < entry.second.size(); ++level)
                    m_prefs.push_back({machine, entry.first, SSln(level),
                                       ConfigMgr::solution(machine, 0.4f, entry.first, SSln(level))});
            }
        }
    }
    ~StoredSlicing()
    {
        Singleton<ConfigMgr>::instance()->m_slice = m_slice;
        ConfigMgr::syncSlice();
        for (const Pref& p : m_prefs) {
            ConfigMgr::solution(p.machine, 0.4f, p.material, p.level) = p.pref;
            ConfigMgr::syncSolution(p.machine, 0.4f, p.material, p.level);
        }
    }

private:
    struct Pref
    {
        int machine;
        int material;
        SSln level;
        SlicePref pref;
    };
    CfgSlice m_slice;
    std::vector<Pref> m_prefs;
};

// A printer on loopback TCP, connected through the connection table.
struct SimPrinter
{
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    int id = -1;
    bool up = false;
    QObject watcher;

    // tools: the tool count the printer reports (a KIV II has one or two).
    explicit SimPrinter(int tools = 1)
    {
        printer.set_tools(tools);
        QObject::connect(comMgr(), &MultiComMgr::connectStateChanged, &watcher,
                         [this](int which, bool connected) { up = up || (which == id && connected); });
        comMgr()->openConnection(QStringLiteral("127.0.0.1"), front.port());
        std::vector<int> ids;
        comMgr()->getConnections(ids);
        id = ids.back();
        EXPECT_TRUE(waitUntil([this] { return up; }));
    }
    std::optional<std::string> file(const QString& name) const
    {
        return printer.file("0:/user/" + name.toStdString());
    }
};

inline std::string bytesText(const QByteArray& bytes)
{
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Presses OK, or Cancel, on whichever slicing dialog is open; the expert one is told to neither
// preview nor print after the slice, as the basic one is through the settings.
inline ModalAnswer::Action pressOnSliceDialog(bool ok)
{
    return [ok](QWidget* w) {
        if (auto* d = qobject_cast<SliceDlgExpert*>(w)) {
            d->previewChk().setChecked(false), d->printChk().setChecked(false);
            (ok ? d->okBtn() : d->cancelBtn()).click();
            return true;
        }
        auto* d = qobject_cast<SliceDlg*>(w);
        if (d)
            (ok ? d->okBtn() : d->cancelBtn()).click();
        return d != nullptr;
    };
}

// Opens the basic or the expert slicing dialog and returns once it has closed.
inline void execSliceDialog(bool expert, CustomPrefMgr* profiles)
{
    if (expert) {
        SliceDlgExpert dlg(nullptr, profiles);
        dlg.exec(true);
    } else {
        SliceDlg dlg(nullptr);
        dlg.exec();
    }
}
