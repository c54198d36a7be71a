/*
 * Builds the messages for files that could not be read or written. Each message puts its cause
 * code through cause(), and where a failure record is given, its kept flag picks the wording.
 */
#include "widgets/UnwrittenText.h"

#include "back/TextMgr.h"

#include <cstring>

QString UnwrittenText::cause(int cause)
{
    switch (cause) {
    case WholeIniFile::kNotAFile: return TextMgr::ts(TextId{913});
    case WholeIniFile::kNoCause: return TextMgr::ts(TextId{915});
    case WholeIniFile::kNotLocked: return TextMgr::ts(TextId{957});
    case WholeIniFile::kLockNotAFile: return TextMgr::ts(TextId{969});
    case SafeIniFile::kChangedWhileRead: return TextMgr::ts(TextId{958});
    // Any other code is read as an errno value; strerror answers in the system's 8-bit encoding.
    default: return QString::fromLocal8Bit(std::strerror(cause));
    }
}

QString UnwrittenText::settings(const WholeIniFile::Unwritten& failure)
{
    // Both places are filled in one pass, so a "%2" inside the path stays as it is.
    return TextMgr::ts(TextId{failure.kept ? 912 : 921}).arg(failure.path, cause(failure.cause));
}

QString UnwrittenText::profile(const WholeIniFile::Unwritten& failure)
{
    return cause(failure.cause) + QLatin1Char('\n') + TextMgr::ts(TextId{failure.kept ? 922 : 923});
}

QString UnwrittenText::settingsUnread(const QString& path, int cause)
{
    return TextMgr::ts(TextId{956}).arg(path, UnwrittenText::cause(cause));
}

QString UnwrittenText::profilesUnread(const QVector<WholeIniFile::Unwritten>& files)
{
    QStringList lines;
    for (const WholeIniFile::Unwritten& file : files)
        lines << file.path + QStringLiteral(": ") + cause(file.cause);
    return TextMgr::ts(TextId{959}).arg(lines.join(QLatin1Char('\n')));
}
