#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace com
{
// The answers a printer owes one link, in the order it gives them. Each command line sent is
// owed one answer, begun by "CMD <code> Received." and ended by "ok"; a command sent while
// earlier ones are still owed gives those up: their answers may still come, first. Reading
// for a command, a line is its own answer's beginning, a line to read past (a given-up answer,
// or the rest of one), or a wrong answer. An answer owed to an earlier command of the same
// code comes before this one's: where it tells a state, it is read past, for that state is no
// longer the current one, and the read fails when this one's own does not come in time.
class OwedAnswers
{
public:
    enum class Verdict
    {
        Own,   // the beginning of the answer sought
        Skip,  // part of an answer given up on
        Wrong, // nothing owed answers so
    };

    // `text` holds the command lines about to go out.
    void sent(const std::string& text);
    // Reading for the answer to `code` begins. One that `tellsState` never takes an earlier
    // command's answer for its own: that state may be stale.
    void seek(const std::string& code, bool tellsState);
    // One line read while seeking.
    Verdict take(const std::string& line);
    // Whether a given-up answer is being read past, up to its "ok".
    bool skipping() const { return m_skipping; }
    // The caller read an "ok": the answer it was reading is over.
    void ok_read() { m_answering.clear(); }
    // What was still arriving was thrown away: nothing of the answers sought comes any more.
    void cleared();
    // A line thrown away unread: an answer that began in it is no longer owed, nor are those
    // owed before it.
    void drained(const std::string& line);
    // A new link: nothing sent before is answered on it.
    void forget();
    // Whether an answer to a command of `code` is still looked out for.
    bool owes(const std::string& code) const;

private:
    struct Entry
    {
        std::string code;
        bool givenUp;
    };
    Verdict begins(const std::string& code);

    std::vector<Entry> m_owed;
    // The command whose answer began and is being read, up to its "ok".
    std::string m_answering;
    // One given up after its beginning may still send its rest.
    bool m_rest = false;
    std::string m_sought;
    bool m_tellsState = false;
    bool m_skipping = false;
};

} // namespace com
