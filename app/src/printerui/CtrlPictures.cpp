#include "printerui/CtrlPictures.h"

#include <QtGlobal>

// Outside any namespace, as the resource's registration function is.
static void registerCtrlResource() { Q_INIT_RESOURCE(printerui); }

void initCtrlPictures()
{
    static const bool done = (registerCtrlResource(), true);
    Q_UNUSED(done);
}
