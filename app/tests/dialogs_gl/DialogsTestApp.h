#pragma once

#include "../DocumentView.h"
#include "../LanguageFiles.h"
#include "../ModalAnswer.h"
#include "../WaitUntil.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <QSettings>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Language files of the test's own, so a test can add languages.
inline LanguageFiles& testLanguages()
{
    static LanguageFiles files;
    return files;
}

// The application with the document in a shown OpenGL view, on the X server of the test
// script; the language files come from the test's folder.
inline QGLWidget& dialogsView()
{
    static QGLWidget& view = [] () -> QGLWidget& {
        QGLWidget& v = documentView("dialogs_gl_tests");
        Singleton<PathMgr>::instance()->m_dataDir = testLanguages().dir();
        return v;
    }();
    return view;
}

struct WithApp
{
    WithApp() { dialogsView(); }
};

inline ConfigMgr* config() { return Singleton<ConfigMgr>::instance(); }
inline UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
inline QString text(int id) { return TextMgr::ts(TextId{id}); }

// The settings file as written, not the record in memory.
inline QVariant stored(const char* key)
{
    return QSettings(config()->m_settings.fileName(), QSettings::IniFormat).value(QLatin1String(key));
}
