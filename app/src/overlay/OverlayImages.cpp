#include "overlay/OverlayImages.h"

#include <QtGlobal>

// Outside any namespace, as the resource's registration function is.
static void registerOverlayResource() { Q_INIT_RESOURCE(overlay); }

void initOverlayImages()
{
    static const bool done = (registerOverlayResource(), true);
    Q_UNUSED(done);
}

QString menuImage(const char* base, const char* state)
{
    return QStringLiteral(":/menu-") + QLatin1String(base) + QLatin1String(state);
}
