/*
 * Spells the percent sign by the default locale at each call.
 */
#include "widgets/UnitText.h"

#include <QLocale>

QString UnitText::percent() { return QString(QLocale().percent()); }

QString UnitText::shown(const QString& unit) { return unit == QLatin1String("%") ? percent() : unit; }
