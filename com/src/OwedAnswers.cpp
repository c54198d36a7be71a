#include "OwedAnswers.h"

#include <algorithm>
#include <cstring>

namespace com
{
namespace
{
// The one command a printer answers without a CMD line.
constexpr const char* uncounted_code = "M118";
// Most answers given up on that are still looked out for; older ones are forgotten.
constexpr std::size_t max_late = 16;

// The code a line "CMD <code> Received." names; empty for any other line.
std::string answered_code(const std::string& line)
{
    static const char head[] = "CMD ", tail[] = " Received.";
    const std::size_t n = line.size(), h = sizeof head - 1, t = sizeof tail - 1;
    if (n <= h + t || line.compare(0, h, head) != 0 || line.compare(n - t, t, tail) != 0)
        return std::string();
    return line.substr(h, n - h - t);
}
} // namespace

void OwedAnswers::sent(const std::string& text)
{
    for (Entry& e : m_owed)
        e.givenUp = true;
    if (m_owed.size() > max_late)
        m_owed.erase(m_owed.begin(), m_owed.end() - max_late);
    if (!m_answering.empty())
        m_rest = true;
    m_answering.clear();
    for (std::size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 1))
    {
        const std::size_t end = text.find_first_of(" \r\n", at + 1);
        const std::string code = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        if (code != uncounted_code)
            m_owed.push_back({code, false});
    }
}

void OwedAnswers::seek(const std::string& code, bool tellsState)
{
    m_sought = code;
    m_tellsState = tellsState;
    m_skipping = false;
}

// The first owed command of that code is the one answering: answers come in order. Those owed
// before it never come any more.
OwedAnswers::Verdict OwedAnswers::begins(const std::string& code)
{
    const auto it = std::find_if(m_owed.begin(), m_owed.end(),
                                 [&](const Entry& e) { return e.code == code; });
    if (it == m_owed.end() || (!it->givenUp && code != m_sought))
        return Verdict::Wrong;
    // An answer that tells no state says the same whoever it answers: taken as this one's,
    // whose own is then given up at the next command, a printer that never answered the
    // earlier one costs nothing.
    const bool own = !it->givenUp || (code == m_sought && !m_tellsState);
    m_owed.erase(m_owed.begin(), it + 1);
    m_rest = false;
    m_skipping = !own;
    if (own)
        m_answering = code;
    return own ? Verdict::Own : Verdict::Skip;
}

// A line that is no answer's beginning, while a given-up answer is read past, is part of it.
OwedAnswers::Verdict OwedAnswers::take(const std::string& line)
{
    const std::string code = answered_code(line);
    if (!code.empty())
    {
        const Verdict v = begins(code);
        if (v != Verdict::Wrong || !m_skipping)
            return v;
    }
    if (!m_skipping && !m_rest)
        return Verdict::Wrong;
    m_rest = false;
    m_skipping = line != "ok";
    return Verdict::Skip;
}

void OwedAnswers::cleared()
{
    m_owed.erase(std::remove_if(m_owed.begin(), m_owed.end(), [](const Entry& e) { return !e.givenUp; }),
                 m_owed.end());
    m_answering.clear();
    m_skipping = false;
}

void OwedAnswers::drained(const std::string& line)
{
    const std::string code = answered_code(line);
    const auto it = std::find_if(m_owed.begin(), m_owed.end(),
                                 [&](const Entry& e) { return e.code == code; });
    if (code.empty() || it == m_owed.end())
        return;
    m_owed.erase(m_owed.begin(), it + 1);
    m_answering.clear();
    m_rest = false;
}

bool OwedAnswers::owes(const std::string& code) const
{
    return std::any_of(m_owed.begin(), m_owed.end(), [&](const Entry& e) { return e.code == code; });
}

void OwedAnswers::forget()
{
    m_owed.clear();
    m_answering.clear();
    m_rest = false;
    m_skipping = false;
}

} // namespace com
