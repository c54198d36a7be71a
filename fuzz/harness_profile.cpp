// A user profile in the profile folder, read at start-up.
#include "FuzzTarget.h"
#include "GuiApplication.h"

#include "settings/CustomPrefMgr.h"

#include <QString>

CW_FUZZ_TARGET(profile)
{
    cwfuzz::ensureGuiApplication();
    cwfuzz::writeInput(data, size, "input.profile");
    CustomPrefMgr profiles(QString::fromStdString(cwfuzz::workDir()));
    return 0;
}
