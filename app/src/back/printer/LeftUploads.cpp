#include "back/printer/LeftUploads.h"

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
TextId LeftUploads::untilClosedText(const Left& left)
{
    if (!left.known)
        return TextId{left.sentWhole ? 934 : 859};
    if (left.closeUnanswered)
        return TextId{!left.sentWhole ? 885 : left.whole ? 932 : 933};
    return TextId{left.sentWhole ? 905 : 851};
}
