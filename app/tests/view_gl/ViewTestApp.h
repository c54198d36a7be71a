#pragma once

#include "../TestApplication.h"

#include "back/Application.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The application of the view tests, on the X server of the test script.
inline Application& viewApp()
{
    static Application& app = testApplication<Application>("view_gl_tests", false);
    return app;
}
