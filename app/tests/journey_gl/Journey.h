#pragma once

// The harness of the journey tests: the real program started as its main function starts
// it, with a settings folder of its own, walked road by road with clicks and keys. Every
// step leaves a picture of the screen under <build>/journeys/<road>/<nn>-<step>.png, and a
// failed step names its road, its step and that picture.

#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class Application;

namespace journey {

// The folder standing for the user's home and temporary folders. A road that restarts the
// program hands it to its later runs through JOURNEY_HOME; otherwise it is a new folder,
// removed when the test program ends.
QString homeFolder();

// The application, made once per test program with `files` on its command line, as the
// program's main function makes it; the first call decides.
Application& app(const QStringList& files = {});

// The main window as the main function makes it: shown, then the command-line files loaded.
std::unique_ptr<MainWindow> startMainWindow();

// Ends the program as a user's quit does: the window closed and the task thread stopped.
void quit(std::unique_ptr<MainWindow>& window);

// Thrown after a step's fatal failure: the rest of the road depends on it.
struct RoadStopped : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class Road
{
public:
    // `name` is the folder of the road's pictures, emptied first.
    explicit Road(const QString& name);

    // Runs one step. Its failures name the road, the step and its picture; the picture is
    // taken after the step, also when it failed. A fatal failure stops the road.
    void step(const QString& name, const std::function<void()>& body);

    // A picture inside the current step, for what shows only meanwhile (a box before it is
    // answered): <nn>-<step>-<what>.png.
    void snap(const QString& what);

    // Starts the clock at the user's last click of a step that waits for a visible result.
    void startClock();
    // Stops it, waiting for `done`, and prints and keeps the time as `what`. The result is
    // `done()`: a guard against a hang, never a measure a test fails on.
    bool waitTimed(const QString& what, const std::function<bool()>& done, int ms = 120000);
    qint64 lastMs() const { return m_lastMs; }

    QString folder() const { return m_folder; }
    QString picture(int number, const QString& step) const;

private:
    void shoot(const QString& path) const;

    QString m_name;
    QString m_folder;
    QString m_stepName;
    int m_count = 0;
    QElapsedTimer m_clock;
    qint64 m_lastMs = -1;
};

// Clicks a widget where a user would: in its middle, with the left button.
void click(QWidget* w);

// The visible top-level window of type T, or nullptr.
template <class T>
T* visibleWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// The menu entry with `text` (without accelerator marks) in the window's menu bar, opened
// and triggered as a user does with the mouse; false when there is no such enabled entry.
bool chooseMenu(MainWindow& window, const QStringList& path);

} // namespace journey
