#pragma once

#include <QString>

// Tells firmware images apart by the version and release date in their file names
// ("Model_v1.2.3_20180110.bin"): the later date is newer, and the version only breaks a
// tie of equal dates. An object holds the newest of the names added to it.
class FirmwareVerCmp
{
public:
    // The last date (yyyymmdd) in `name`, or "00000000".
    static QString extractDate(const QString& name);
    // The version before the date: from after the last "_v" (else the last "_") up to the
    // separator before the date; "0.0.0" without a date or a "_".
    static QString extractVersion(const QString& name);
    // True when version `a` is greater than `b`, part by numeric part; with equal leading
    // parts the longer one is greater.
    static bool versionCompare(const QString& a, const QString& b);
    // True when name `a` is newer than name `b`.
    static bool isNewVersion(const QString& a, const QString& b);

    // Keeps `name`'s date and version when it is newer than those held.
    void addStoredFirmware(const QString& name);
    // True when `name` is newer than the held pair; every name is newer than nothing.
    bool isNewVersion(const QString& name) const;

private:
    static int datePos(const QString& name);
    static bool isNewer(const QString& date, const QString& version, const QString& heldDate,
                        const QString& heldVersion);

    QString m_date;
    QString m_version;
};
