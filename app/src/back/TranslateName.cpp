/*
 * Looks a data-table name up through the application's installed translators.
 */
#include "back/TranslateName.h"

#include <QCoreApplication>

QString translateName(const char* context, const QString& name)
{
    return QCoreApplication::translate(context, name.toLatin1().constData(), nullptr, -1);
}
