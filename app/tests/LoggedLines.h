/*
 * Collects Qt's log messages in a list shared by the whole process, under a mutex since any thread
 * may log, and counts the matches for a test.
 */
#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>

// The lines the program logs while one lives.
class LoggedLines
{
public:
    LoggedLines()
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        s_lines.clear();
        // A message handler is a plain function pointer, so the lambda can capture nothing and the
        // list must be static.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& line) {
            const std::lock_guard<std::mutex> lock(s_mutex);
            s_lines << line;
        });
    }
    ~LoggedLines() { qInstallMessageHandler(m_previous); }
    // The lines that hold `text`.
    int count(const QString& text) const
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        return int(std::count_if(s_lines.begin(), s_lines.end(), [&](const QString& l) { return l.contains(text); }));
    }

private:
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};
