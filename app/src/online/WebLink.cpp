/*
 * Hands an address to the desktop once isWebAddress() has accepted it.
 */
#include "online/WebLink.h"

#include "online/HttpFetch.h"

#include <QDesktopServices>
#include <QUrl>

bool WebLink::open(const QString& url)
{
    return HttpFetch::isWebAddress(url) && QDesktopServices::openUrl(QUrl(url));
}
