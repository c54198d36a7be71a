/*
 * Routes QDesktopServices::openUrl for five schemes to the open slot, which is found by name,
 * until the destructor gives the schemes back.
 */
#include "UrlRecorder.h"

#include <QDesktopServices>

namespace {

const char* const kSchemes[] = {"http", "https", "file", "ftp", "mailto"};

} // namespace

UrlRecorder::UrlRecorder()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::open(const QUrl& url) { opened.append(url); }
