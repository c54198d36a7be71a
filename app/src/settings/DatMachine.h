#pragma once

#include "settings/DatSolution.h"

#include <QString>
#include <QVector>

#include <map>
#include <set>

using DMachineId = int;

// One machine of the catalogue. The member initialisers are the base values every
// catalogue record starts from (DataMgr::initMachineBase).
struct DatMachine
{
    DMachineId id = -1;
    QString name = QStringLiteral("Invalid");
    int pid = -1; // USB product id

    // Capability flags.
    bool dualExtruder = false;
    bool separatedExtruder = false; // two independently moving carriages
    bool solubleSupport = false;
    bool largeThumb = false;        // the printer file also gets an 800 x 600 preview
    bool heatedPlatform = false;
    bool platTempByHeight = true;
    bool chamber = false;
    bool filamentDetect = false;
    bool servo = false;
    bool coolingFan = false;
    bool backFan = false;
    bool limitSwitch = false;
    bool zMinSwitch = false;
    bool ipConnect = false;
    bool ipConnectAlt = false;
    bool pauseAtHeights = false;
    bool retractOnCrossOnly = false;
    bool lineNumber = false;
    int lineNumberMod = 0;
    bool sequentialPrint = true;
    bool ledColor = false;
    bool highTempNozzle = false;
    bool firmwareUpdate = false;
    bool checkFirmwareDirectly = false; // firmware is checked by pid without detecting the device

    // Limits, °C and mm/s.
    float maxPlatTemp = 0.0f;
    float maxExtruderTemp = 0.0f;
    float overTempThreshold = 0.0f;
    float maxBaseSpeed = 0.0f;
    float maxAuxSpeed = 0.0f;
    float maxTravelSpeed = 0.0f;
    float travelZSpeed = 7.0f;

    // Motor currents of the machine's own prints, as its start code sets them (G130): X, Y, Z,
    // right and left extruder at their highest. 0: not known.
    float motorCurrentX = 0.0f;
    float motorCurrentY = 0.0f;
    float motorCurrentZ = 0.0f;
    float motorCurrentA = 0.0f;
    float motorCurrentB = 0.0f;

    // Build volume and sequential-printing clearances, mm.
    float frameSizeX = 0.0f;
    float frameSizeY = 0.0f;
    float frameSizeZ = 0.0f;
    float frameSpace = 0.0f;
    float nozzleMarginX = 50.0f;
    float leftNozzleMarginX = 50.0f;
    float nozzleMarginY = 50.0f;
    float leftNozzleMarginY = 50.0f;
    float gantryHeight = 10.0f;

    QVector<float> nozzleSizes;
    int fixedExtruder = 0;
    int startEndFlavor = 0;
    std::set<int> extraPids;  // further USB product ids of this machine
    std::set<int> detectPids; // USB product ids the firmware watcher looks for
    std::map<int, QString> firmwareNames; // firmware type per USB product id
    std::map<float, DatSolution> solutions; // built-in presets per nozzle size
};
