#include "online/HttpFetch.h"

#include "online/FetchCancel.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

std::atomic<int> HttpFetch::s_timeoutMs{30000};
std::atomic<int> HttpFetch::s_probeTimeoutMs{10000};

namespace {

// Follows the reply and ends the loop once it finished, grew too large or took too long.
struct Watch
{
    QNetworkReply* reply;
    qint64 maxBytes;
    bool tooLarge = false;

    void checkSize(qint64 received, QEventLoop& loop)
    {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool declaredTooLarge = declared.isValid() && declared.toLongLong() > maxBytes;
        if (received > maxBytes || declaredTooLarge) {
            tooLarge = true;
            loop.quit();
        }
    }
};

HttpFetch::Result judge(QNetworkReply* reply)
{
    HttpFetch::Result r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        r.outcome = r.status != 0 && r.status != 200 ? HttpFetch::HttpStatus
                                                     : HttpFetch::NetworkError;
        return r;
    }
    if (r.status != 200) {
        r.outcome = HttpFetch::HttpStatus;
        return r;
    }
    // A body shorter than its declared length ends in an error of the toolkit's.
    r.outcome = HttpFetch::Ok;
    r.body = reply->readAll();
    return r;
}

} // namespace

bool HttpFetch::isWebAddress(const QString& url)
{
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !u.host().isEmpty();
}

HttpFetch::Result HttpFetch::get(const QString& url, qint64 maxBytes, FetchCancel* cancel,
                                 int timeoutMs)
{
    Result result;
    if (!isWebAddress(url)) {
        result.outcome = BadAddress;
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (cancel && !cancel->attach(&loop)) {
        result.outcome = Cancelled;
        return result;
    }
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    Watch watch{reply.get(), maxBytes};
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 received, qint64) { watch.checkSize(received, loop); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop,
                     [&] { watch.checkSize(reply->bytesAvailable(), loop); });
    timer.start(timeoutMs < 0 ? s_timeoutMs.load() : timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cancel)
        cancel->detach();

    if (reply->isFinished() && !watch.tooLarge) {
        result = judge(reply.get());
    } else {
        if (watch.tooLarge)
            result.outcome = TooLarge;
        else if (cancel && cancel->isCancelled())
            result.outcome = Cancelled;
        else
            result.outcome = TimedOut;
        reply->disconnect();
        reply->abort();
    }
    return result;
}
