#pragma once

#include "PrinterTestSupport.h"

#include "back/printer/ComQueryCmds.h"
#include "back/printer/MultiComMgr.h"

#include "Printer.h"
#include "TcpFront.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// A simulated printer on loopback TCP, connected through the connection table and made the
// current connection; closed again, with every other connection, at the end.
struct CurrentPrinter
{
    ScopedCom env;
    comsim::Printer printer;
    comsim::TcpFront front{printer};
    int id = -1;

    explicit CurrentPrinter(comsim::Model model = comsim::Model::KivII, int tools = 1) : printer(model)
    {
        printer.set_tools(tools);
    }
    ~CurrentPrinter() { closeAll(); }

    static MultiComMgr& mgr() { return *Singleton<MultiComMgr>::instance(); }

    // Connects and makes the printer current once its first data has arrived.
    bool open()
    {
        bool up = false;
        QObject context;
        QObject::connect(&mgr(), &MultiComMgr::connectStateChanged, &context,
                         [&](int, bool connected) { up = connected; });
        mgr().openConnection(QStringLiteral("127.0.0.1"), front.port());
        std::vector<int> ids;
        mgr().getConnections(ids);
        id = ids.empty() ? -1 : ids.back();
        if (!waitUntil([&] { return up; }) || !mgr().setCurrentConnection(id))
            return false;
        clear();
        return true;
    }

    static void closeAll()
    {
        mgr().closeAllConnection();
        EXPECT_TRUE(waitUntil([] { return mgr().getConnectionCnt() == 0; }));
    }

    // The lines sent since the last clear, without the one-second poll and the marker.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines = printer.received();
        lines.erase(std::remove_if(lines.begin(), lines.end(), isPoll), lines.end());
        return lines;
    }
    static bool isPoll(const std::string& line)
    {
        return line == "~M119\r\n" || line == "~M105\r\n" || line == "~M27\r\n" || line == kMarker;
    }
    int received(const std::string& line) const
    {
        const auto lines = printer.received();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // What reached the printer of everything queued so far: a marker query queued last
    // runs after all of it, since commands run in the order they were queued.
    std::vector<std::string> settled() const
    {
        const int before = received(kMarker);
        mgr().putCmdCurrent(new ComGetExtruderDist);
        EXPECT_TRUE(waitUntil([&] { return received(kMarker) > before; }));
        return sent();
    }
    // Empties the record of received lines once everything queued so far has run.
    void clear()
    {
        settled();
        printer.clear_received();
    }

    static constexpr const char* kMarker = "~M650\r\n";
};

inline void PrintTo(const std::vector<std::string>& lines, std::ostream* os)
{
    for (const std::string& l : lines)
        *os << '"' << l.substr(0, l.size() - 2) << "\" ";
}
