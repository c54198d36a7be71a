#include "widgets/UnwrittenText.h"

#include "back/TextMgr.h"

#include <cstring>

QString UnwrittenText::cause(int cause)
{
    switch (cause) {
    case SafeIniFile::kNotAFile: return TextMgr::ts(TextId{913});
    case SafeIniFile::kIncomplete: return TextMgr::ts(TextId{914});
    case SafeIniFile::kNoCause: return TextMgr::ts(TextId{915});
    default: return QString::fromLocal8Bit(std::strerror(cause));
    }
}

QString UnwrittenText::settings(const SafeIniFile::Unwritten& failure)
{
    return TextMgr::ts(TextId{failure.kept ? 912 : 921}).arg(failure.path, cause(failure.cause));
}

QString UnwrittenText::profile(const SafeIniFile::Unwritten& failure)
{
    return cause(failure.cause) + QLatin1Char('\n') + TextMgr::ts(TextId{failure.kept ? 922 : 923});
}
