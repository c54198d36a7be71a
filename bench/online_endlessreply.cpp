// A mail server on loopback that answers EHLO with "250-" lines without end. Reports the
// time from the greeting's answer to the end of the exchange and the longest pause of the
// event loop meanwhile (largest_gap_ms). Goal: the exchange ends with the reply-length
// error within a few tens of milliseconds, and the event loop never pauses longer than a
// frame, however much the server has sent by the time the client reads.
#include "../app/tests/smtp/ScriptedPeer.h"

#include "online/SmtpClient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
const QString kAccount = QStringLiteral("feedback@strativo.invalid");

void BM_EndlessEhloReply(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_online_endlessreply";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The client's log of every reply line is no part of the measure.
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    close(devNull);
    qint64 largestGap = 0;
    for (auto _ : state) {
        ScriptedPeer peer({"220 hi\r\n"});
        SmtpClient client(kAccount, QStringLiteral("pw"), QStringLiteral("127.0.0.1"), peer.port(), 30000);
        QString result;
        bool ended = false;
        QObject::connect(&client, &SmtpClient::done, [&](SmtpClient::Errno, const QString& msg) {
            result = msg;
            ended = true;
        });
        if (!client.sendMail(kAccount, QStringLiteral("s"), QStringLiteral("b"), {}) ||
            !waitUntil([&peer] { return peer.commands().size() == 1; })) {
            state.SkipWithError("no EHLO");
            break;
        }
        // Megabytes wait for the client at its first read.
        peer.send(QByteArray("250-strativo.invalid\r\n").repeated(1 << 18));
        QElapsedTimer sinceTick;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { largestGap = std::max(largestGap, sinceTick.restart()); });
        sinceTick.start();
        tick.start(5);
        waitUntil([&ended] { return ended; }, 60000);
        largestGap = std::max(largestGap, sinceTick.elapsed());
        if (result != SmtpClient::replyTooLongText()) {
            state.SkipWithError("the exchange did not end with the reply-length error");
            break;
        }
    }
    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    state.counters["largest_gap_ms"] = double(largestGap);
}
BENCHMARK(BM_EndlessEhloReply)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
