#include "back/printer/LeftUploads.h"

#include "back/TextMgr.h"

QString LeftUploads::identity(const QString& serial, const QString& mac)
{
    if (serial.isEmpty() && mac.isEmpty())
        return QString();
    return QStringLiteral("SN %1 MAC %2").arg(serial, mac);
}

void LeftUploads::note(const QString& identity, const Left& left, bool told)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (identity.isEmpty()) {
        Left unknown = left;
        unknown.known = false;
        m_unknown.push_back(unknown);
        return;
    }
    m_left[identity] = Entry{left, told};
}

LeftUploads::Left LeftUploads::find(const QString& identity) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_left.find(identity);
    return it == m_left.end() || identity.isEmpty() ? Left{} : it->second.left;
}

void LeftUploads::forget(const QString& identity, const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_left.find(identity);
    if (it != m_left.end() && it->second.left.path == path)
        m_left.erase(it);
}

void LeftUploads::markCloseUnanswered(const QString& identity, const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_left.find(identity);
    if (it != m_left.end() && it->second.left.path == path)
        it->second.left.closeUnanswered = true;
}

std::vector<LeftUploads::Left> LeftUploads::takeUntold(bool all)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Left> untold;
    for (auto& entry : m_left) {
        if (all || !entry.second.told)
            untold.push_back(entry.second.left);
        entry.second.told = true;
    }
    untold.insert(untold.end(), m_unknown.begin(), m_unknown.end());
    m_unknown.clear();
    return untold;
}

// A printer that cannot be known again was never promised a close; one whose close went out
// unanswered may hold the file open, closed, or (where an emptying was to follow) emptied.
QString LeftUploads::untilClosedText(const Left& left, const QString& file)
{
    const Went went = wentOf(left);
    if (!left.known)
        return told(TextId{951}, went, file);
    if (left.closeUnanswered)
        return told(TextId{950}, went, file, settling(went));
    return TextMgr::ts(TextId{left.sentWhole ? 905 : 851}).arg(file);
}

LeftUploads::Went LeftUploads::wentOf(const Left& left)
{
    if (!left.sentWhole)
        return Went::Part;
    return left.whole ? Went::Whole : Went::WholeDeclined;
}

namespace {
// The words of what went, one row each: how it is named, and how a connection settles it. A
// whole file the user did not turn down may be wanted: it is closed, never emptied.
struct WentRow
{
    LeftUploads::Went went;
    TextId named;
    TextId settling;
    TextId settled; // the settling done, with what follows for the user
};
const WentRow kWentRows[] = {
    {LeftUploads::Went::Part, TextId{938}, TextId{941}, TextId{943}},
    {LeftUploads::Went::Whole, TextId{939}, TextId{942}, TextId{944}},
    {LeftUploads::Went::WholeDeclined, TextId{940}, TextId{941}, TextId{943}},
};

const WentRow& rowOf(LeftUploads::Went went)
{
    for (const WentRow& row : kWentRows)
        if (row.went == went)
            return row;
    return kWentRows[0];
}
} // namespace

QString LeftUploads::told(TextId event, Went went, const QString& file, const QString& second)
{
    const QString what = TextMgr::ts(rowOf(went).named).arg(file);
    return second.isNull() ? TextMgr::ts(event).arg(what) : TextMgr::ts(event).arg(what, second);
}

QString LeftUploads::settling(Went went, bool then)
{
    const WentRow& row = rowOf(went);
    return TextMgr::ts(then ? row.settled : row.settling);
}
