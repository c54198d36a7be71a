#pragma once

#include <QString>

// How a unit is written beside a number, alike in every window of one language: the percent
// sign as the locale writes it (Persian and Arabic have their own), any other unit as given.
class UnitText
{
public:
    // The percent sign of the default locale.
    static QString percent();
    // `unit` as it is written beside a number: "%" as percent(), any other as it is.
    static QString shown(const QString& unit);
};
