#pragma once

#include <QGuiApplication>

namespace cwfuzz
{

// The application's settings readers run inside a QGuiApplication, which registers the
// toolkit's graphical value types with the deserializer: without one, a serialized polygon
// would not even be decoded and the harness would miss what users' files can reach.
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv); // lives as long as the process
    }
}

} // namespace cwfuzz
