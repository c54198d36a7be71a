#pragma once

#include <QString>

// Opens addresses that came from a server in the desktop's web browser: only absolute
// http and https addresses, never a local file or another program's scheme.
class WebLink
{
public:
    WebLink() = delete;

    // False, opening nothing, for any other address.
    static bool open(const QString& url);
};
