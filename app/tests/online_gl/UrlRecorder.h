#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's programs: records every address handed to it, for the
// schemes it is registered for, as long as it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);
};
