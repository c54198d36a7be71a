#pragma once

#include <QString>

// One user-interface language of the catalogue.
struct DatLanguage
{
    QString code; // locale code; names the translation file and the "language" setting
    QString name; // the language's own name
    bool rightToLeft = false;
};
