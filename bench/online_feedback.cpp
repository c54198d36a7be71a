// Sending feedback mail to the tests' mail server on loopback: three files of 10 MiB and
// a 4 MiB log, as the form allows at most. Reports the time of one sending and how far the
// resident memory rose above its level before the sending (peak_growth_mb), next to the
// size of the message (message_mb). Goal: the sending ends well within the 30 s block
// limit, and the memory grows by a small fraction of the message, which is streamed.
#include "../app/tests/smtp/SmtpServer.h"

#include "online/SmtpClient.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace
{
const QString kAccount = QStringLiteral("feedback@strativo.invalid");
const QString kPassword = QStringLiteral("0123456789");

long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

QString writeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    QRandomGenerator random(7);
    for (qint64 done = 0; done < size; done += chunk.size()) {
        for (char& c : chunk)
            c = static_cast<char>(random.generate());
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - done));
    }
    return file.fileName();
}

void BM_FeedbackMail(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_online_feedback";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QStringList files = {writeFile(dir, "a.bin", 10 << 20), writeFile(dir, "b.bin", 10 << 20),
                               writeFile(dir, "c.bin", 10 << 20), writeFile(dir, "libcom.log", 4 << 20)};
    const double messageMb = 34.0 * 80 / 57; // 57 bytes become 76 characters and two line ends
    SmtpServer server(kAccount, kPassword);
    if (server.port() == 0) {
        state.SkipWithError("the mail server did not start");
        return;
    }
    SmtpClient client(kAccount, kPassword, QStringLiteral("127.0.0.1"), server.port(), 30000);
    int result = -1;
    QObject::connect(&client, &SmtpClient::done, [&result](SmtpClient::Errno code, const QString&) { result = code; });
    long growthKb = 0;
    for (auto _ : state) {
        result = -1;
        const long before = statusKb("VmRSS:");
        resetPeak();
        if (!client.sendMail(kAccount, QStringLiteral("bench"), QStringLiteral("<p>text</p>"), files) ||
            !waitUntil([&result] { return result >= 0; }, 120000) || result != 0) {
            state.SkipWithError("the sending failed");
            return;
        }
        growthKb = std::max(growthKb, statusKb("VmHWM:") - before);
    }
    state.counters["peak_growth_mb"] = growthKb / 1024.0;
    state.counters["message_mb"] = messageMb;
}
BENCHMARK(BM_FeedbackMail)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
