#pragma once

#include "../LanguageFiles.h"
#include "../TestApplication.h"

#include "back/Application.h"
#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

// The application of the widget tests, on the X server of the test script. Its language
// files come from a folder of the test's own, so a test can add languages.
inline LanguageFiles& testLanguages()
{
    static LanguageFiles files;
    return files;
}

inline Application& widgetsApp()
{
    static Application& app = [] () -> Application& {
        Application& a = testApplication<Application>("widgets_gl_tests", false);
        Singleton<PathMgr>::instance()->m_dataDir = testLanguages().dir();
        return a;
    }();
    return app;
}

// Base of test helpers that own widgets: the application exists before their members.
struct WithApp
{
    WithApp() { widgetsApp(); }
};

// Switches the texts to `code`, as the preferences dialog does, and delivers the
// resulting language-change events.
inline void switchLanguage(const QString& code)
{
    Singleton<ConfigMgr>::instance()->language = code;
    TextMgr::retranslate();
    QCoreApplication::processEvents();
}

// A picture file of one colour, for the looks of image buttons.
inline QString colourImage(const QTemporaryDir& dir, const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(colour.name().mid(1) + QStringLiteral(".png"));
    image.save(path);
    return path;
}
