#pragma once

#include <QString>

// One stored firmware image that can be offered for a machine.
struct FirmwareInfo
{
    QString machineType; // the folder it lies in
    QString image;       // absolute path of the image
    QString intro;       // absolute path of its note in the user's language
};
