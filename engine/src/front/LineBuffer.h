#ifndef ENGINE_LINE_BUFFER_H
#define ENGINE_LINE_BUFFER_H

#include <QByteArray>

#include <deque>

namespace engine {

// Splits the output of a child process into lines as it arrives. A line longer than the
// limit keeps only its first bytes, so a child that writes without line feeds cannot make
// us hold its whole output.
class LineBuffer {
public:
    static constexpr int maxLine = 1024;

    void append(const QByteArray& bytes);
    // The oldest complete line, without its line feed (and carriage return).
    bool take(QByteArray& line);
    // The unfinished last line, taken out: what a child wrote before it ended without a line feed.
    QByteArray takeRest();

private:
    void finishLine();

    std::deque<QByteArray> m_lines;
    QByteArray m_partial;
};

} // namespace engine

#endif
