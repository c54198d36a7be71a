#include "back/printer/LeftUploads.h"

QString LeftUploads::identity(const QString& serial, const QString& mac)
{
    if (!serial.isEmpty())
        return QStringLiteral("SN ") + serial;
    return mac.isEmpty() ? QString() : QStringLiteral("MAC ") + mac;
}

void LeftUploads::note(const QString& identity, const Left& left, bool told)
{
    if (identity.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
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

std::vector<LeftUploads::Left> LeftUploads::takeUntold()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Left> untold;
    for (auto& entry : m_left) {
        if (!entry.second.told)
            untold.push_back(entry.second.left);
        entry.second.told = true;
    }
    return untold;
}
