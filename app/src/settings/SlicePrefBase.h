#pragma once

#include "settings/SliceEnums.h"

#include <QString>
#include <QVector>

// Text codecs of the preference record fields. Every reader throws the int 0 for a text
// it cannot accept; the record parsers catch that and report false. Numbers are read and
// written in the C notation whatever the user's locale, because the texts live in files
// that move between machines.
class SlicePrefBase
{
public:
    static void strToBool(const QString& text, bool& value);
    static void strToInt(const QString& text, int& value);
    static void strToFloat(const QString& text, float& value);
    static void strToFloatVec(const QString& text, QVector<float>& list);

    static void strToSPattern(const QString& text, SPattern& value);
    static void strToSFan(const QString& text, SFan& value);
    static void strToSExtFan(const QString& text, SExtraFan& value);
    static void strToSLineSupportShape(const QString& text, SLineSupportShape& value);
    static void strToSExtruder(const QString& text, SExtruder& value);
    static void strToSSupport(const QString& text, SSupport& value);
    static void strToSStartMode(const QString& text, SStartMode& value);

    static QString floatVecToStr(const QVector<float>& list);

    // The one number format of settings texts: %g with six significant digits and "."
    // as decimal point, never localised.
    static QString floatToStr(double value);
    static QString intToStr(int value);

    // Reads a base-10 integer and checks it lies within [lo, hi]; throws 0 otherwise.
    static int strToIntIn(const QString& text, int lo, int hi);
};
