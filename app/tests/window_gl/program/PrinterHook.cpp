// Steps a user takes in the program, taken for a test by the program of THREADS_LEFT_PROGRAM
// as its window shows: with STRATIVO_TEST_PRINTER=<address>:<port> it connects to that
// printer, and with STRATIVO_TEST_PRINT=<file> then sends it that file to print, the way the
// print dialog does. Each step is told on the standard error ("test: connected",
// "test: print sent"), for the test to end the program at that point. With
// STRATIVO_TEST_JOG=1 it opens the control panel instead and holds a continuous jog on its pad
// the way a mouse does ("test: jog held"). A line "quit" on the standard input closes the
// window as the menu's Quit does, also with no printer but a task held (TaskHook.cpp). With STRATIVO_TEST_USB_PRINTER=silent
// it connects instead to a simulated printer on a simulated USB bus of its own, which stops
// answering once connected ("test: usb printer silent"); "test: usb printer waited on" follows
// once a transfer of the link waits on it. A line "busy" holds the window's
// thread, as a long frame drawn in software does: it tells "test: busy", then "test: end
// seen" once an ending signal has reached the printer links, and goes on at a line "go".
// STRATIVO_TEST_UPLOAD_WAIT_MS sets how long an upload waits for each block.
#include "WhenWindowShows.h"

#include "back/printer/MultiComMgr.h"
#include "printerui/CtrlJogImgWgt.h"
#include "printerui/CtrlPanelDlg.h"
#include "printerui/PrintDlgAid.h"
#include "widgets/ImgPushBtn.h"
#include "utils/Singleton.h"
#include "widgets/MainWndAid.h"

#include "ComDevices.h"
#include "ComEnv.h"
#include "Printer.h"
#include "UsbFake.h"
#include "Com.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

void tell(const char* step)
{
    std::fprintf(stderr, "test: %s\n", step);
    std::fflush(stderr);
}

void sendPrint(int id)
{
    const QString file = QString::fromLocal8Bit(qgetenv("STRATIVO_TEST_PRINT"));
    if (file.isEmpty())
        return;
    tell(Singleton<PrintDlgAid>::instance()->startPrint(file, id) ? "print sent" : "print refused");
}

CtrlPanelDlg* controlPanel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<CtrlPanelDlg*>(w))
            return panel;
    return nullptr;
}

// The panel opened as its menu entry opens it, continuous jog chosen, and the X+ button of its
// shown pad pressed with the mouse and held.
void holdJog()
{
    CtrlPanelDlg* panel = controlPanel();
    if (!panel) {
        tell("no control panel");
        return;
    }
    panel->show();
    panel->stepCombo()->setCurrentIndex(panel->stepCombo()->findData(CtrlPanelDlg::kContinuous));
    CtrlJogImgWgt* pad = panel->jogPad(0)->isVisible() ? panel->jogPad(0) : panel->jogPad(1);
    QAbstractButton* button = pad->button(CtrlPanelDlg::XInc);
    if (!panel->isVisible() || !button->isVisible()) {
        tell("no jog pad");
        return;
    }
    const QPoint at = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    tell(button->isDown() ? "jog held" : "jog not held");
}

// The panel works on the current printer, which a connection becomes by its next event.
void holdJogOnceCurrent()
{
    auto* current = new QTimer(qApp);
    QObject::connect(current, &QTimer::timeout, qApp, [current] {
        if (Singleton<MultiComMgr>::instance()->getCurrentConnection() == -1)
            return;
        current->stop();
        current->deleteLater();
        holdJog();
    });
    current->start(20);
}

void connectPrinter(QMainWindow* window)
{
    const QString where = QString::fromLocal8Bit(qgetenv("STRATIVO_TEST_PRINTER"));
    MultiComMgr* coms = Singleton<MultiComMgr>::instance();
    QObject::connect(coms, &MultiComMgr::connectFinished, window, [](int id, bool succeed, bool) {
        tell(succeed ? "connected" : "not connected");
        if (!succeed)
            return;
        if (qEnvironmentVariableIsSet("STRATIVO_TEST_JOG"))
            holdJogOnceCurrent();
        else
            sendPrint(id);
    });
    coms->openConnection(where.section(QLatin1Char(':'), 0, 0),
                         static_cast<unsigned short>(where.section(QLatin1Char(':'), 1).toUInt()));
}

// The simulated bus is never destroyed: a link may use it until the program's last teardown,
// after any static object of this file would have gone.
struct SilentUsbPrinter
{
    comsim::UsbFake bus;
    comsim::Printer printer;
    int number = -1;
};

void connectSilentUsbPrinter(QMainWindow* window)
{
    static SilentUsbPrinter& usb = *new SilentUsbPrinter;
    com::com_env().usb = &usb.bus;
    const char serial[] = "KV2-000456";
    usb.number = usb.bus.plug(usb.printer, com::printer_vendor_id, com::printer_product_id, serial);
    com::usb_dev dev{};
    std::snprintf(dev.serial_number, sizeof dev.serial_number, "%s", serial);
    dev.vid = com::printer_vendor_id;
    dev.pid = com::printer_product_id;
    MultiComMgr* coms = Singleton<MultiComMgr>::instance();
    QObject::connect(coms, &MultiComMgr::connectFinished, window, [window](int, bool succeed, bool) {
        tell(succeed ? "connected" : "not connected");
        if (!succeed)
            return;
        usb.bus.set_silent(usb.number, true);
        tell("usb printer silent");
        auto* watch = new QTimer(window);
        QObject::connect(watch, &QTimer::timeout, window, [watch] {
            if (usb.bus.silent_waits(usb.number) == 0)
                return;
            watch->stop();
            tell("usb printer waited on");
        });
        watch->start(10);
    });
    coms->openConnection(dev);
}

// Reads the standard input until a line starting with `word`; false at its end.
bool readUntil(const char* word)
{
    QByteArray text;
    for (;;) {
        char piece[64];
        const ssize_t n = ::read(STDIN_FILENO, piece, sizeof piece);
        if (n <= 0)
            return false;
        text.append(piece, int(n));
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith(word))
                return true;
    }
}

void holdWindowThread()
{
    tell("busy");
    while (!com::Com::program_ending())
        ::poll(nullptr, 0, 5);
    tell("end seen");
    readUntil("go");
}

void quitOnRequest(QMainWindow* window)
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
    QObject::connect(input, &QSocketNotifier::activated, window, [window, input] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input->setEnabled(false);
            return;
        }
        if (QByteArray(line).startsWith("quit"))
            window->close();
        else if (QByteArray(line).startsWith("busy"))
            holdWindowThread();
    });
}

void hook()
{
    const bool printer = !qEnvironmentVariableIsEmpty("STRATIVO_TEST_PRINTER")
                         || !qEnvironmentVariableIsEmpty("STRATIVO_TEST_USB_PRINTER");
    // A task held may be waited for by a Quit.
    if (!printer && !qEnvironmentVariableIsEmpty("STRATIVO_TEST_HOLD_TASK")) {
        whenWindowShows(quitOnRequest);
        return;
    }
    if (!printer)
        return;
    bool known = false;
    const int uploadWaitMs = qEnvironmentVariableIntValue("STRATIVO_TEST_UPLOAD_WAIT_MS", &known);
    if (known)
        com::com_env().upload_wait_ms = uploadWaitMs;
    whenWindowShows([](QMainWindow* window) {
        quitOnRequest(window);
        if (qEnvironmentVariableIsEmpty("STRATIVO_TEST_USB_PRINTER"))
            connectPrinter(window);
        else
            connectSilentUsbPrinter(window);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)
