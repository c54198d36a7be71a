#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// The online services would ask the real content servers: a test program points them at
// a closed port on this machine, unless a test points them at its own server later.
inline void keepContentServersLocal()
{
    qputenv("STRATIVO_CONTENT_SERVERS", "http://127.0.0.1:1/closed/,http://127.0.0.1:1/closed/");
}

// The process-wide managers read the real home and temporary folders, so a test program
// points both at a folder of its own before its application object exists, and uses the
// offscreen platform unless `offscreen` is false: widget tests run on the X server the test
// script starts. The object lives as long as the managers, to the end of the program.
template <class App>
App& testApplication(const char* programName, bool offscreen = true)
{
    static QTemporaryDir root;
    static int argc = 1;
    static QByteArray name(programName);
    static char* argv[] = {name.data(), nullptr};
    static App* instance = [offscreen] {
        qputenv("HOME", QFile::encodeName(root.path()));
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        keepContentServersLocal();
        // Feedback mail goes nowhere unless a test starts a mail server: nothing listens there.
        qputenv("STRATIVO_SMTP_SERVER", "127.0.0.1:1");
        if (offscreen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new App(argc, argv);
    }();
    return *instance;
}
