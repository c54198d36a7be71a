#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// One announcement as the announcement information lists it.
struct AdItem
{
    int id = 0;
    QDateTime beginTime;
    QDateTime endTime;
    qint64 showInterval = 0; // seconds
    bool canDisable = false;
    QMap<QString, QString> urls; // "url_" + language code -> link, or "none"
    QMap<QString, QString> imgs; // "img_" + language code -> picture
};
