#pragma once

#include "settings/SlicePrefBase.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <type_traits>

// How a field's value is typed in stores that keep typed values rather than one text.
enum class PrefKind { Int, Bool, Float, FloatList, PairList, Pair };

template <class T>
constexpr PrefKind prefKindOf()
{
    if constexpr (std::is_same<T, bool>::value)
        return PrefKind::Bool;
    else if constexpr (std::is_same<T, float>::value)
        return PrefKind::Float;
    else if constexpr (std::is_same<T, QVector<float>>::value)
        return PrefKind::FloatList;
    else if constexpr (std::is_same<T, QVector<std::array<float, 2>>>::value)
        return PrefKind::PairList;
    else if constexpr (std::is_same<T, std::array<float, 2>>::value)
        return PrefKind::Pair;
    else {
        static_assert(std::is_same<T, int>::value || std::is_enum<T>::value, "unknown field type");
        return PrefKind::Int;
    }
}

// One field of a preference record as its text form, profile files and preset copies see
// it: the key name and how to read, write and copy the value. Each record keeps one table
// of these in field order, so text forms, profile keys and copies never drift apart.
template <class R>
struct PrefField
{
    const char* name;
    void (*read)(const QString& text, R& record); // throws the int 0 on bad text
    QString (*write)(const R& record);
    void (*copy)(R& dst, const R& src);
    PrefKind kind;
    // The value typed as its kind says: int, bool or float; the text of a list or pair.
    QVariant (*typed)(const R& record);
};

// How one field type is read and written.
template <class T>
struct PrefCodec;

template <>
struct PrefCodec<int>
{
    static void read(const QString& s, int& v) { SlicePrefBase::strToInt(s, v); }
    static QString write(int v) { return SlicePrefBase::intToStr(v); }
};

template <>
struct PrefCodec<bool>
{
    static void read(const QString& s, bool& v) { SlicePrefBase::strToBool(s, v); }
    static QString write(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }
};

template <>
struct PrefCodec<float>
{
    static void read(const QString& s, float& v) { SlicePrefBase::strToFloat(s, v); }
    static QString write(float v) { return SlicePrefBase::floatToStr(v); }
};

template <>
struct PrefCodec<QVector<float>>
{
    static void read(const QString& s, QVector<float>& v) { SlicePrefBase::strToFloatVec(s, v); }
    static QString write(const QVector<float>& v) { return SlicePrefBase::floatVecToStr(v); }
};

template <class E, void (*Reader)(const QString&, E&)>
struct PrefEnumCodec
{
    static void read(const QString& s, E& v) { Reader(s, v); }
    static QString write(E v) { return SlicePrefBase::intToStr(static_cast<int>(v)); }
};

template <>
struct PrefCodec<SPattern> : PrefEnumCodec<SPattern, &SlicePrefBase::strToSPattern> {};
template <>
struct PrefCodec<SFan> : PrefEnumCodec<SFan, &SlicePrefBase::strToSFan> {};
template <>
struct PrefCodec<SExtraFan> : PrefEnumCodec<SExtraFan, &SlicePrefBase::strToSExtFan> {};
template <>
struct PrefCodec<SLineSupportShape>
    : PrefEnumCodec<SLineSupportShape, &SlicePrefBase::strToSLineSupportShape> {};
template <>
struct PrefCodec<SExtruder> : PrefEnumCodec<SExtruder, &SlicePrefBase::strToSExtruder> {};
template <>
struct PrefCodec<SSupport> : PrefEnumCodec<SSupport, &SlicePrefBase::strToSSupport> {};
template <>
struct PrefCodec<SStartMode> : PrefEnumCodec<SStartMode, &SlicePrefBase::strToSStartMode> {};

template <class T, class Codec>
QVariant prefTyped(const T& v)
{
    constexpr PrefKind kind = prefKindOf<T>();
    if constexpr (kind == PrefKind::Int)
        return QVariant(static_cast<int>(v));
    else if constexpr (kind == PrefKind::Bool || kind == PrefKind::Float)
        return QVariant(v);
    else
        return QVariant(Codec::write(v));
}

template <class R, class T, T R::*M, class Codec = PrefCodec<T>>
PrefField<R> prefField(const char* name)
{
    return {name,
            [](const QString& s, R& r) { Codec::read(s, r.*M); },
            [](const R& r) { return Codec::write(r.*M); },
            [](R& dst, const R& src) { dst.*M = src.*M; },
            prefKindOf<T>(),
            [](const R& r) { return prefTyped<T, Codec>(r.*M); }};
}

// Field entry of record R with the codec of its declared type.
#define PREF_FIELD(R, member) prefField<R, decltype(R::member), &R::member>(#member)
// Field entry with an explicit codec, for fields whose text has tighter rules.
#define PREF_FIELD_WITH(R, member, codec) \
    prefField<R, decltype(R::member), &R::member, codec>(#member)

// A record for people to read: one "name = value" line per field of its table, in field
// order, each value in the record's own text form.
template <class R>
QString prefReadableListing(const R& record)
{
    QString text;
    for (const PrefField<R>& field : R::fields())
        text += QLatin1String(field.name) + QLatin1String(" = ") + field.write(record) +
                QLatin1Char('\n');
    return text;
}
