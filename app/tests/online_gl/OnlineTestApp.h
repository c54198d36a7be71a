#pragma once

#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"

#include "UrlRecorder.h"

#include "back/Application.h"


#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// The application of the dialog tests, on the X server of the test script.
inline Application& onlineApp() { return testApplication<Application>("online_gl_tests", false); }
