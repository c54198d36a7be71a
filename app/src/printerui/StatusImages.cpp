#include "printerui/StatusImages.h"

#include <QtGlobal>

// Outside any namespace, as the resource's registration function is.
static void registerStatusResource() { Q_INIT_RESOURCE(printerui); }

void initStatusImages()
{
    static const bool done = (registerStatusResource(), true);
    Q_UNUSED(done);
}

QString statusImage(const char* base, const char* state)
{
    return QStringLiteral(":/status-") + QLatin1String(base) + QLatin1String(state);
}
