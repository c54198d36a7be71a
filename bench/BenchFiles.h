#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// Where a benchmark's large files go and how large they are, as the environment asks.

// The size the variable `mbVariable` gives in MB, else `defaultMb`, in bytes.
inline qint64 benchBytes(const char* mbVariable, long long defaultMb)
{
    const char* mb = std::getenv(mbVariable);
    const long long value = mb ? std::atoll(mb) : 0;
    return (value > 0 ? value : defaultMb) * 1024 * 1024;
}

// A folder of its own, named after `prefix`, in the folder the variable `dirVariable` names,
// else in the system temporary folder.
inline std::unique_ptr<QTemporaryDir> benchDir(const char* dirVariable, const char* prefix)
{
    const char* where = std::getenv(dirVariable);
    return std::make_unique<QTemporaryDir>(QString(where ? where : qPrintable(QDir::tempPath())) + "/" + prefix
                                           + "_XXXXXX");
}
