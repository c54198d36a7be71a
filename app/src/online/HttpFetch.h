#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class FetchCancel;

// One HTTP GET, run to its end on the calling thread in a local event loop (worker threads
// only). It follows at most five redirects, gives up when no byte came for a while or the
// whole transfer took too long, aborts as soon as the bytes received pass a size cap (the
// answer is asked for uncompressed, so what is counted is what is kept), and counts as a success
// only a final status 200 whose body arrived whole. Only http and https addresses are
// fetched.
class HttpFetch
{
public:
    // Size caps of the kinds of content the online services fetch.
    static constexpr qint64 kInfoCap = 1 << 20;     // information and note files
    static constexpr qint64 kPictureCap = 16 << 20; // announcement pictures
    static constexpr qint64 kFirmwareCap = 32 << 20; // printer firmware images
    static constexpr int kMaxRedirects = 5;

    // Time-outs in milliseconds; tests lower them.
    static std::atomic<int> s_timeoutMs;      // the stall bound, and the whole of a small fetch
    static std::atomic<int> s_probeTimeoutMs; // the server probe

    enum Outcome {
        Ok,
        NetworkError, // refused, unreachable, failed redirect, cut short
        HttpStatus,   // an answer other than 200
        TimedOut,
        TooLarge,
        Cancelled,
        BadAddress, // not an http or https address
    };

    struct Result
    {
        Outcome outcome = NetworkError;
        int status = 0; // the final HTTP status, 0 without an answer
        QByteArray body; // only for Ok
        bool ok() const { return outcome == Ok; }
    };

    // `timeoutMs` < 0 takes s_timeoutMs. A null `cancel` cannot be cancelled.
    static Result get(const QString& url, qint64 maxBytes, FetchCancel* cancel = nullptr,
                      int timeoutMs = -1);

    // The bounds of one fetch in milliseconds: the whole transfer (an explicit `timeoutMs`,
    // or s_timeoutMs for each kInfoCap of the size cap, so a large download on a slow link
    // still ends) and the longest wait for the next byte.
    static int totalMs(qint64 maxBytes, int timeoutMs);
    static int stallMs(int timeoutMs);

    // True for an absolute http or https address.
    static bool isWebAddress(const QString& url);
};
