#pragma once

#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../appback/PrinterTestSupport.h"

#include "back/Application.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "printerui/ConnectDlg.h"
#include "printerui/ConnectMgr.h"
#include "printerui/SetCurrentDlg.h"
#include "settings/ConfigMgr.h"

#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }

// The application on the X server of the test script, with the task thread running (no
// OpenGL). Made before anything else, so the printer layer's test seams find it.
inline Application& uiApp()
{
    static Application* app = [] {
        Application* a = &testApplication<Application>("printerui_gl_tests", false);
        Singleton<TaskMgr>::instance()->init(nullptr);
        return a;
    }();
    return *app;
}

inline QString text(int id) { return TextMgr::ts(TextId{id}); }

// The question before the upload of `file` to the simulated printer `name` on this machine is
// cut off: it names both.
inline QString uploadQuestion(const char* name, const char* file)
{
    return text(516).arg(QString::fromUtf8(name) + QStringLiteral(" - (IP: 127.0.0.1)"), QString::fromUtf8(file));
}
inline MultiComMgr* connections() { return Singleton<MultiComMgr>::instance(); }
inline ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }

// Whether a line the printer received is the command `code` ("M28"), with or without words
// after it: "~M28 a.gx" is, "~M27" and "~M280" are not. The link asks for the progress (M27)
// on its own at any time, so a test that looks for one command never matches by prefix.
inline bool isCommand(const std::string& line, const std::string& code)
{
    const std::string lead = "~" + code;
    if (line.compare(0, lead.size(), lead) != 0)
        return false;
    return line.size() == lead.size() || line[lead.size()] == ' ' || line[lead.size()] == '\r'
           || line[lead.size()] == '\n';
}

// The settings file as written, not the record in memory.
inline QVariant stored(const char* key)
{
    return QSettings(config()->m_settings.fileName(), QSettings::IniFormat).value(QLatin1String(key));
}

// A simulated printer answering on loopback TCP.
struct TcpPrinter
{
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    explicit TcpPrinter(const std::string& name = "Bench", comsim::Model model = comsim::Model::KivII)
        : printer(model)
    {
        printer.set_name(name);
    }
    QString ipPort() const { return QStringLiteral("127.0.0.1:%1").arg(front.port()); }
};

// The newest connection of the table, or -1.
inline int newestConnection()
{
    std::vector<int> ids;
    connections()->getConnections(ids);
    return ids.empty() ? -1 : ids.back();
}

// Opens a connection to `p` through the table and waits until it is up; its id.
inline int openUp(const TcpPrinter& p)
{
    connections()->openConnection(QStringLiteral("127.0.0.1"), p.front.port());
    const int id = newestConnection();
    EXPECT_TRUE(waitUntil([id] { return connections()->isUp(id); })) << "connection " << id;
    return id;
}

// Starts sending a print file of 20000 bytes to `id`; the table marks the connection busy
// (state 7) as the upload begins.
inline void startUpload(const QTemporaryDir& dir, int id)
{
    const QString file = dir.filePath(QStringLiteral("part.gx"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'G'));
    f.close();
    ASSERT_TRUE(connections()->putCmd(id, new ComStartPrint(file, nullptr, nullptr)));
}

inline void closeAllAndWait()
{
    connections()->closeAllConnection();
    EXPECT_TRUE(waitUntil([] { return connections()->getConnectionCnt() == 0; }));
}

// Counts how often a widget is shown.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget* w) { w->installEventFilter(this); }
    int shown = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            ++shown;
        return false;
    }
};

// The printer seams, discovery on loopback, the dialogs handed to the connection manager, an empty list of
// recent addresses; every connection closed afterwards.
class PrinterUiTest : public ::testing::Test
{
protected:
    PrinterUiTest()
    {
        config()->recentIpPort.clear();
        config()->connectMode = 0;
        config()->hideScanTip = false;
        ConfigMgr::syncHistory();
        ConfigMgr::syncGeneral();
        Singleton<ConnectMgr>::instance()->setDlg(connectDlg.get(), setCurrentDlg.get());
    }
    ~PrinterUiTest() override { closeAllAndWait(); }

    ConnectMgr* manager() { return Singleton<ConnectMgr>::instance(); }

    ScopedCom env{(uiApp(), 300)};
    std::unique_ptr<ConnectDlg> connectDlg = std::make_unique<ConnectDlg>(nullptr);
    std::unique_ptr<SetCurrentDlg> setCurrentDlg = std::make_unique<SetCurrentDlg>(nullptr);
};

// The printer turns to `change` at the first state request that reaches it from now: after
// what the program read before, before the bytes of a command asked meanwhile. Undone with
// set_hook({}).
inline void turnAtNextStateRequest(comsim::Printer& printer, comsim::Change change)
{
    auto fired = std::make_shared<std::atomic<bool>>(false);
    printer.set_hook([fired, change](const comsim::Arrival& a) {
        comsim::Effect e;
        if (a.code() == "M119" && !fired->exchange(true))
            e.change = change;
        return e;
    });
}

// The jobs of a printer's own a printer read ready may turn to.
struct OwnJob
{
    const char* name;
    comsim::Change turn;
};
inline const OwnJob kOwnJobs[] = {
    {"an on-board print", comsim::Change::PrintOnboard},
    {"homing at its panel", comsim::Change::PanelHoming},
    {"moving at its panel", comsim::Change::PanelMoving},
};
