#pragma once

#include "back/TextId.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// What uploads of this program left open on printers, one file for each printer, by the
// printer's own identity (its serial number and its MAC address together) rather than its
// address: another printer given that address, or one that reports the same serial number with
// another MAC, holds nothing of it. A printer that reports neither cannot be known again: what
// is left on it is never settled, only told again as the program ends. Kept by the connection
// table, read and changed by its connections' threads.
class LeftUploads
{
public:
    struct Left
    {
        QString printer;   // the printer as the user knows it
        std::string path;  // the file's name on the printer
        bool known = true; // the printer reported who it is, so a connection to it settles it
        // A connection tried to close and empty it and the printer did not answer: it may be
        // open still, closed with the part in it, or emptied.
        bool closeUnanswered = false;
        // All of it went and the user did not turn it down, but its close was not answered: it
        // is closed, never emptied, for it may be whole.
        bool whole = false;
        // All of it went, whatever the user answered: it is told as the whole file, not a part.
        bool sentWhole = false;
    };

    // What went of a file left on a printer, which every text told of it names: a part, the
    // whole file, or the whole file whose print the user turned down.
    enum class Went
    {
        Part,
        Whole,
        WholeDeclined,
    };
    static Went wentOf(const Left& left);
    // The text `event` told of the file `file` left as `went`: its first argument names the file
    // as what went; `second`, where given, fills its second.
    static QString told(TextId event, Went went, const QString& file, const QString& second = QString());
    // How a connection settles what went: closed, or (where nothing of it is to be kept) closed
    // and emptied; `then`: with what follows for the user once it was.
    static QString settling(Went went, bool then = false);

    // What the user is told of `left`, the file `file`, where it may stay as it is: the program
    // ends before a connection closes it, or a connection's close of it went unanswered.
    static QString untilClosedText(const Left& left, const QString& file);

    // The identity of a printer that reported `serial` and `mac`; empty when it reported neither.
    static QString identity(const QString& serial, const QString& mac);
    // `told`: the user has been told already that it stays open. Left on a printer of no
    // identity, it is kept only to be told at the end.
    void note(const QString& identity, const Left& left, bool told);
    // What is left open on that printer; an empty path when nothing is.
    Left find(const QString& identity) const;
    // Forgets `path` on that printer, unless a later upload has left another file there.
    void forget(const QString& identity, const std::string& path);
    // The printer did not answer the close and emptying of `path`: it is kept, to be tried
    // again at the next connection, and told as in doubt.
    void markCloseUnanswered(const QString& identity, const std::string& path);
    // What is left on every printer and has not been told to stay open (`all`: also what was
    // told where nobody may have read it, the log); told from now on.
    std::vector<Left> takeUntold(bool all = false);

private:
    struct Entry
    {
        Left left;
        bool told = false;
    };
    mutable std::mutex m_mutex;
    std::map<QString, Entry> m_left;
    std::vector<Left> m_unknown;
};
