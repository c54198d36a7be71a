#pragma once

#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"

#include "back/Application.h"
#include "back/TextMgr.h"
#include "overlay/WizardMenu.h"
#include "settings/ConfigMgr.h"
#include "window/MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The folder standing for the user's home and temporary folders, made before the
// application object, so the settings and logs of a test never reach the real ones.
inline QTemporaryDir& testHome()
{
    static QTemporaryDir dir;
    return dir;
}

// Whether the window tests start with a new settings file; otherwise they start as from a
// settings file of this version, which asks for no machine at the first show. Set before
// the first windowApp().
inline bool& newSettingsFile()
{
    static bool fresh = false;
    return fresh;
}

// The application of the window tests, on the X server of the test script. The first call
// decides the command line: the program name followed by `args`. Every test runs in a
// process of its own, so each may choose its own.
inline Application& windowApp(const QStringList& args = {})
{
    static std::vector<QByteArray> words;
    static std::vector<char*> argv;
    static int argc = 0;
    static Application* app = [&args] {
        qputenv("HOME", QFile::encodeName(testHome().path()));
        qputenv("TMPDIR", QFile::encodeName(testHome().path()));
        keepContentServersLocal();
        if (qEnvironmentVariableIsEmpty("STRATIVO_SMTP_SERVER"))
            qputenv("STRATIVO_SMTP_SERVER", "127.0.0.1:1"); // nothing listens there
        words.push_back("window_gl_tests");
        for (const QString& arg : args)
            words.push_back(QFile::encodeName(arg));
        for (QByteArray& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        argc = int(words.size());
        auto* a = new Application(argc, argv.data());
        if (!newSettingsFile()) {
            ConfigMgr* config = Singleton<ConfigMgr>::instance();
            config->m_newConfig = false;
            config->m_versionChanged = false;
        }
        return a;
    }();
    return *app;
}

inline QString text(int id) { return TextMgr::ts(TextId{id}); }


// A closed box of `sx` by `sy` by `sz` millimetres as an ASCII mesh file, standing on the
// plate or `lift` millimetres above it.
inline QString writeCuboidFile(const QString& path, double sx, double sy, double sz, double lift = 0.0)
{
    const double hx = sx / 2, hy = sy / 2;
    const double b = lift, t = lift + sz;
    const double v[8][3] = {{-hx, -hy, b}, {hx, -hy, b}, {-hx, hy, b}, {hx, hy, b},
                            {-hx, -hy, t}, {hx, -hy, t}, {-hx, hy, t}, {hx, hy, t}};
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream out(&file);
    out << "solid box\n";
    for (const auto& f : faces) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int corner : f)
            out << "   vertex " << v[corner][0] << ' ' << v[corner][1] << ' ' << v[corner][2] << '\n';
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid box\n";
    return path;
}

// A cube of `size` millimetres.
inline QString writeBoxFile(const QString& path, double size = 20.0, double lift = 0.0)
{
    return writeCuboidFile(path, size, size, size, lift);
}

// A new settings file opens the first-use guide after the first show's machine choice; tests
// of other parts close it and start past it. Returns the page it opened at, or -1.
inline int closeFirstRunGuide(MainWindow& window)
{
    if (!Singleton<ConfigMgr>::instance()->m_newConfig)
        return -1;
    EXPECT_TRUE(waitUntil([&window] { return window.guide()->isVisible(); }));
    const int opened = window.guide()->currentIndex();
    window.guide()->setCurrentIndex(0);
    EXPECT_TRUE(waitUntil([&window] { return !window.guide()->isVisible(); }));
    return opened;
}

// Rejects the first modal dialog and keeps its class name in `opened`.
inline ModalAnswer::Action rejectNamingClass(QString& opened)
{
    return [&opened](QWidget* w) {
        auto* dlg = qobject_cast<QDialog*>(w);
        if (!dlg)
            return false;
        opened = QString::fromLatin1(dlg->metaObject()->className());
        dlg->reject();
        return true;
    };
}
