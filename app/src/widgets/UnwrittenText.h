#pragma once

#include "settings/SafeIniFile.h"

#include <QString>

// How the user reads a settings file that could not be written.
class UnwrittenText
{
public:
    // Why: the system's own words for its error numbers.
    static QString cause(int cause);
    // The settings file's box: the path, why, and what that means for the changes made.
    static QString settings(const SafeIniFile::Unwritten& failure);
    // A profile's: why, and what the disk holds now.
    static QString profile(const SafeIniFile::Unwritten& failure);
};
