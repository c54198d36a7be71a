// What the program of THREADS_LEFT_PROGRAM finds when it asks whether its 3D view can draw on
// the display: with STRATIVO_TEST_GL=none no OpenGL at all, with STRATIVO_TEST_GL=1.4 (any
// "<major>.<minor>") a context of that version. With STRATIVO_TEST_ANSWER_BOXES=1 it answers
// every box that shows before its main window with its one button, as a user reads and closes
// it, telling "test: box <title>|<text>" first; "test: window shown" tells the window shows and
// its 3D view was painted once, "test: view lost" follows when the view cannot draw. With
// STRATIVO_TEST_GL_LOST=1 every context of the program cannot be made current from then on, as
// on a display that took OpenGL away.
#include "WhenWindowShows.h"

#include "back/ViewContext.h"
#include "view/GlCheck.h"
#include "view/GraphicsView.h"
#include "window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void tell(const QString& line)
{
    std::fprintf(stderr, "test: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The text a user reads in `dialog`: a message box's, or the longest label's.
QString textOf(QDialog* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
        return box->text();
    QString longest;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().size() > longest.size())
            longest = label->text();
    return longest;
}

void answer(QDialog* dialog)
{
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        box->button(QMessageBox::Ok)->click();
        return;
    }
    dialog->findChild<QPushButton*>()->click();
}

void answerBoxesUntilTheWindowShows()
{
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, qApp, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        tell(QStringLiteral("box %1|%2").arg(dialog->windowTitle(), textOf(dialog)));
        answer(dialog);
    });
    watch->start(20);
    whenWindowShows([watch](QMainWindow* window) {
        watch->stop();
        QWidget* viewport = static_cast<MainWindow*>(window)->view()->viewport();
        viewport->repaint();
        tell(QStringLiteral("window shown"));
        if (qgetenv("STRATIVO_TEST_GL_LOST") == "1") {
            ViewContext::setMakeCurrent([](QOpenGLContext*, QSurface*) { return false; });
            viewport->repaint();
        }
        if (Singleton<ViewContext>::instance()->isLost())
            tell(QStringLiteral("view lost"));
    });
}

void hook()
{
    const QString gl = QString::fromLocal8Bit(qgetenv("STRATIVO_TEST_GL"));
    if (!gl.isEmpty()) {
        GlCheck::setProbe([gl] {
            GlCheck::Result r = GlCheck::fromVersionText(gl);
            r.detail = QStringLiteral("%1, as the test says").arg(gl);
            return r;
        });
    }
    if (qgetenv("STRATIVO_TEST_ANSWER_BOXES") == "1")
        answerBoxesUntilTheWindowShows();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(hook)
