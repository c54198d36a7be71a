#pragma once

#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The start of a file this program version wrote.
inline const QByteArray kCurrentConfig = "[General]\nversion=4.2.1\n";

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A home, application and temporary folder of their own, so no test ever touches the real
// settings file. make() starts the settings manager as a program start would.
class ConfigMgrFixture
{
public:
    ConfigMgrFixture()
    {
        QDir(m_base.path()).mkpath("home/Documents");
        QDir(m_base.path()).mkpath("tmp");
        QDir(m_base.path()).mkpath("app");
    }

    PathMgr paths() const
    {
        return PathMgr(m_base.filePath("app"), m_base.filePath("home"), m_base.filePath("tmp"));
    }
    std::unique_ptr<ConfigMgr> make() const { return std::make_unique<ConfigMgr>(paths()); }
    QString configPath() const { return m_base.filePath("home/.Strativo/config"); }

    // What a user or another program left there.
    void writeConfig(const QByteArray& ini) const
    {
        QDir().mkpath(m_base.filePath("home/.Strativo"));
        QFile f(configPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ini);
    }
    QByteArray configBytes() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<QSettings> file() const
    {
        return std::make_unique<QSettings>(configPath(), QSettings::IniFormat);
    }

private:
    QTemporaryDir m_base;
};
