#include "SaveAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace graph
{

namespace
{

const QString kProjectSuffix = QStringLiteral(".tmp");
const QString kUniquePart = QStringLiteral("XXXXXX");

QString meshPrefix(const QFileInfo& target)
{
    return QStringLiteral(".") + target.completeBaseName() + QStringLiteral("-");
}

} // namespace

QString SaveAside::projectPath(const QString& target)
{
    return target + kProjectSuffix;
}

QString SaveAside::meshTemplate(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QLatin1Char('/') + meshPrefix(info) + kUniquePart + QLatin1Char('.') + info.suffix();
}

int SaveAside::removeProjectLeftover(const QString& target)
{
    if (target.isEmpty())
        return 0;
    const QString aside = projectPath(target);
    return QFileInfo(aside).isFile() && QFile::remove(aside) ? 1 : 0;
}

int SaveAside::removeMeshLeftovers(const QString& target)
{
    const QFileInfo info(target);
    if (info.fileName().isEmpty())
        return 0;
    // The unique part is made of letters (and, in other library versions, digits) only.
    const QRegularExpression aside(QStringLiteral("^") + QRegularExpression::escape(meshPrefix(info))
                                   + QStringLiteral("[A-Za-z0-9]{6}\\.")
                                   + QRegularExpression::escape(info.suffix()) + QStringLiteral("$"));
    const QDir folder = info.absoluteDir();
    int removed = 0;
    // Matched by the expression alone: a name may hold the characters of a wildcard.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (aside.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    return removed;
}

} // namespace graph
