#pragma once

#include <QString>

// A name from a data table (a material, a built-in slicing profile) in the loaded language:
// looked up under `context`, "material" or "profile"; the name itself when the language
// file has no entry for it.
QString translateName(const char* context, const QString& name);
