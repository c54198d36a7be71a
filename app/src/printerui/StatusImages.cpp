#include "printerui/StatusImages.h"

#include "printerui/CtrlPictures.h"

// The library's pictures share one resource.
void initStatusImages() { initCtrlPictures(); }

QString statusImage(const char* base, const char* state)
{
    return QStringLiteral(":/status-") + QLatin1String(base) + QLatin1String(state);
}
