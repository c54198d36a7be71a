/*
 * Converts between dialog filter strings and extension lists, joins paths, and picks the file or
 * name that best fits a language code. The two language lookups differ only in where their
 * candidates come from: each builds a list of plain file names parallel to its source, lets
 * matchLanIndex choose, and uses the index to return the original entry. Nothing is kept between
 * calls.
 */
#include "utils/Utils.h"

#include <QDir>
#include <QFileInfo>

#include <cstdarg>

namespace {

// Without a slash lastIndexOf gives -1, so the part starts at 0 and is the whole path.
QString fileNamePart(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString completeBaseName(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Index of the first name that fits the four language tries in order, or -1.
int matchLanIndex(const QStringList& names, const QString& prefix, const QString& code,
                  const QString& suffix)
{
    // With prefix "help_", code "de_AT" and suffix ".txt" the tries are "help_de_AT.txt",
    // "help_de_DE.txt", any name starting with "help_de_", then "help_en_US.txt".
    const QString ll = code.left(2);
    const QString exact = prefix + code + suffix;
    const QString sameCountry = prefix + ll + QLatin1Char('_') + ll.toUpper() + suffix;
    const QString anyCountry = prefix + ll + QLatin1Char('_');
    const QString fallback = prefix + QStringLiteral("en_US") + suffix;

    for (const QString& wanted : {exact, sameCountry}) {
        const int i = names.indexOf(wanted);
        if (i >= 0)
            return i;
    }
    // The first fit in list order wins, so the order of the names decides between several
    // countries.
    for (int i = 0; i < names.size(); ++i) {
        if (completeBaseName(names[i]).startsWith(anyCountry))
            return i;
    }
    return names.indexOf(fallback);
}

} // namespace

void Utils::fromQtFilter(const QString& filter, QVector<QStringList>& out)
{
    // Empty parts are kept, so the lists match the filters by position; an empty filter string
    // gives one list holding one empty string.
    const QStringList filters = filter.split(QStringLiteral(";;"), Qt::KeepEmptyParts);
    out.clear();
    out.reserve(filters.size());
    for (QString piece : filters) {
        piece.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        QStringList exts = piece.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        for (QString& ext : exts)
            ext.remove(QStringLiteral("*."));
        out.append(exts);
    }
}

QString Utils::toQtFilter(const QStringList& exts)
{
    QString filter;
    for (const QString& ext : exts)
        filter += (filter.isEmpty() ? QStringLiteral("*.") : QStringLiteral(" *.")) + ext;
    return filter;
}

QString Utils::toQtFilter(const QStringList* first, ...)
{
    // The first pointer is dereferenced before the list is read, so it must not be null.
    QString filter = toQtFilter(*first);
    va_list args;
    va_start(args, first);
    while (const QStringList* next = va_arg(args, const QStringList*))
        filter += QStringLiteral(";;") + toQtFilter(*next);
    va_end(args);
    return filter;
}

QString Utils::toQtFilter2(const QStringList& exts)
{
    return QStringLiteral("(%1)").arg(toQtFilter(exts));
}

bool Utils::isPathSeparator(char c) { return c == '/'; }

QString Utils::joinPath(const QString& a, const QString& b)
{
    // A slash at the end of a is not doubled: "/tmp/" and "a" give "/tmp/a".
    return a.endsWith(QLatin1Char('/')) ? a + b : a + QDir::separator() + b;
}

QString Utils::joinPath(const QString& a, const QString& b, const QString& c)
{
    return joinPath(a, b) + QDir::separator() + c;
}

QString Utils::joinPath(const QString* first, ...)
{
    QString path = *first;
    va_list args;
    va_start(args, first);
    // Only the first part is checked for a closing slash; every later joint gets a separator.
    // "/tmp/", "a", "b" give "/tmp/a/b".
    bool glued = !path.endsWith(QLatin1Char('/'));
    // The closing null must be a pointer: a plain 0 would be passed as an int but read as a
    // pointer.
    while (const char* part = va_arg(args, const char*)) {
        if (glued)
            path += QDir::separator();
        path += QString::fromUtf8(part);
        glued = true;
    }
    va_end(args);
    return path;
}

QString Utils::matchLanFile(const QString& folder, QString prefix, const QString& code,
                            const QString& suffix)
{
    // The listing is sorted by name regardless of case, which makes the choice between several
    // countries repeatable.
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QStringList{prefix + QLatin1Char('*') + suffix},
        QDir::AllEntries | QDir::Drives | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QFileInfo& entry : entries)
        names << entry.fileName();
    const int i = matchLanIndex(names, prefix, code, suffix);
    return i < 0 ? QString() : entries[i].absoluteFilePath();
}

QString Utils::matchLanStr(const QStringList& names, QString prefix, const QString& code,
                           const QString& suffix)
{
    QStringList fileNames;
    for (const QString& name : names)
        fileNames << fileNamePart(name);
    const int i = matchLanIndex(fileNames, prefix, code, suffix);
    return i < 0 ? QString() : names[i];
}
