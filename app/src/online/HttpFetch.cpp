#include "online/HttpFetch.h"

#include "online/FetchCancel.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QDeadlineTimer>

#include <algorithm>
#include <climits>
#include <memory>

std::atomic<int> HttpFetch::s_timeoutMs{30000};
std::atomic<int> HttpFetch::s_probeTimeoutMs{10000};

namespace {

// The toolkit hands the body on in pieces of at most this size; it reads no further from
// the connection until they are taken, so what it holds stays small whatever arrives.
constexpr qint64 kReadChunk = 64 * 1024;

// Follows the reply and ends the loop once it finished, grew too large, stalled or took
// too long. Every byte is counted as it is taken from the reply, and the time limits are
// looked at on every event as well as by the timers, so that neither a flood of data nor
// a slowed process lets a request outlive its bounds.
struct Watch
{
    QNetworkReply* reply;
    QEventLoop* loop;
    qint64 maxBytes;
    QDeadlineTimer total;
    int stallMs;
    QDeadlineTimer stall{stallMs};
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;

    bool ended() const { return tooLarge || timedOut; }

    void end()
    {
        loop->quit();
        // Nothing more is read once the request has failed.
        reply->disconnect(loop);
    }

    bool checkTime()
    {
        if (!ended() && (total.hasExpired() || stall.hasExpired())) {
            timedOut = true;
            end();
        }
        return !ended();
    }

    void onHeaders()
    {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > maxBytes) {
            tooLarge = true;
            end();
        }
        checkTime();
    }

    void take()
    {
        if (!checkTime())
            return;
        while (reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(kReadChunk);
            if (piece.isEmpty())
                break;
            stall.setRemainingTime(stallMs);
            if (body.size() + piece.size() > maxBytes) {
                tooLarge = true;
                body.clear();
                end();
                return;
            }
            body += piece;
        }
    }
};

HttpFetch::Result judge(QNetworkReply* reply, QByteArray body)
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
    r.body = std::move(body);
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

int HttpFetch::totalMs(qint64 maxBytes, int timeoutMs)
{
    if (timeoutMs >= 0)
        return timeoutMs;
    const qint64 scale = std::max<qint64>(1, (maxBytes + kInfoCap - 1) / kInfoCap);
    return static_cast<int>(std::min<qint64>(s_timeoutMs.load() * scale, INT_MAX));
}

int HttpFetch::stallMs(int timeoutMs)
{
    return timeoutMs >= 0 ? std::min(timeoutMs, s_timeoutMs.load()) : s_timeoutMs.load();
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
    // Asked for explicitly, the toolkit does not inflate what comes: the cap counts the
    // bytes that arrive, and a small compressed answer cannot grow into a huge one.
    request.setRawHeader("Accept-Encoding", "identity");

    QEventLoop loop;
    if (cancel && !cancel->attach(&loop)) {
        result.outcome = Cancelled;
        return result;
    }
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    reply->setReadBufferSize(kReadChunk);
    Watch watch{reply.get(), &loop, maxBytes, QDeadlineTimer(totalMs(maxBytes, timeoutMs)),
                stallMs(timeoutMs)};
    QTimer timer; // wakes the loop to look at the limits when nothing else happens
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] { watch.checkTime(); });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { watch.take(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop,
                     [&] { watch.checkTime(); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop,
                     [&] { watch.onHeaders(); });
    timer.start(std::max(1, std::min({watch.stallMs, totalMs(maxBytes, timeoutMs), 250})));
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    if (cancel)
        cancel->detach();
    if (reply->isFinished() && !watch.ended())
        watch.take(); // what came with the end
    if (reply->isFinished() && !watch.ended()) {
        result = judge(reply.get(), std::move(watch.body));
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
