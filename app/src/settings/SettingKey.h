#pragma once

#include "settings/LockedValue.h"
#include "settings/SliceEnums.h"

#include <QRect>
#include "settings/WholeIniFile.h"
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// One key of a settings group bound to a field of the record that holds it, so a group's
// reader and writer are both driven by one table of its keys.
template <class Owner>
struct SettingKey
{
    const char* key;
    void (*read)(Owner&, const QVariant&);
    QVariant (*write)(const Owner&);
};

namespace settingkey {

// Values that do not convert take the conversion's result (0, false, empty), as they always
// have; the range checks of each group repair what matters.
inline void fromVariant(const QVariant& v, QString& out) { out = v.toString(); }
inline void fromVariant(const QVariant& v, LockedValue<QString>& out) { out = v.toString(); }
inline void fromVariant(const QVariant& v, bool& out) { out = v.toBool(); }
inline void fromVariant(const QVariant& v, int& out) { out = v.toInt(); }
inline void fromVariant(const QVariant& v, SSln& out) { out = SSln(v.toInt()); }
inline void fromVariant(const QVariant& v, float& out) { out = v.toFloat(); }
inline void fromVariant(const QVariant& v, double& out) { out = v.toDouble(); }
inline void fromVariant(const QVariant& v, QRect& out) { out = v.toRect(); }
inline void fromVariant(const QVariant& v, QStringList& out) { out = v.toStringList(); }

template <class T>
QVariant toVariant(const T& value) { return QVariant::fromValue(value); }
inline QVariant toVariant(const LockedValue<QString>& value) { return value.get(); }
inline QVariant toVariant(SSln value) { return int(value); }

template <class>
struct MemberOf;
template <class O, class T>
struct MemberOf<T O::*>
{
    using Owner = O;
};

} // namespace settingkey

template <auto Member>
SettingKey<typename settingkey::MemberOf<decltype(Member)>::Owner> settingKey(const char* key)
{
    using Owner = typename settingkey::MemberOf<decltype(Member)>::Owner;
    return {key,
            [](Owner& owner, const QVariant& v) { settingkey::fromVariant(v, owner.*Member); },
            [](const Owner& owner) { return settingkey::toVariant(owner.*Member); }};
}

// Inside the open group: every key present overrides its field, so the fields hold their
// defaults beforehand. A key the file lacks is read as that default: handed back unchanged, it
// goes over nothing another copy wrote meanwhile. The suffix makes per-machine keys ("raft" +
// "_9").
template <class Owner>
void readKeys(const WholeIniFile& settings, const std::vector<SettingKey<Owner>>& keys, Owner& owner,
              const QString& suffix = QString())
{
    for (const SettingKey<Owner>& k : keys) {
        const QString name = QLatin1String(k.key) + suffix;
        k.read(owner, settings.value(name, k.write(owner)));
    }
}

template <class Owner>
void writeKeys(WholeIniFile& settings, const std::vector<SettingKey<Owner>>& keys, const Owner& owner,
               const QString& suffix = QString())
{
    for (const SettingKey<Owner>& k : keys)
        settings.setValue(QLatin1String(k.key) + suffix, k.write(owner));
}
