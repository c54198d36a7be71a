#pragma once

#include <QString>

// One filament material of the catalogue.
struct DatMaterial
{
    int id = 0;
    QString name; // English; shown through the translator
    bool supportMaterial = false;
    float maxTemp = 0.0f; // highest extruder temperature, °C
};
