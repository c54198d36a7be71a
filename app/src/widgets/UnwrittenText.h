#pragma once

#include "settings/WholeIniFile.h"

#include <QString>

// How the user reads a settings file that could not be read or written.
class UnwrittenText
{
public:
    // Why: the system's own words for its error numbers.
    static QString cause(int cause);
    // The settings file's box: the path, why, and what that means for the changes made.
    static QString settings(const WholeIniFile::Unwritten& failure);
    // A profile's: why, and what the disk holds now.
    static QString profile(const WholeIniFile::Unwritten& failure);
    // The settings file that could not be read at the start, and the profiles.
    static QString settingsUnread(const QString& path, int cause);
    static QString profilesUnread(const QVector<WholeIniFile::Unwritten>& files);
};
