// Sending a print file to a network printer. The protocol keeps one 4096-byte block in
// flight and waits for its acknowledgement, so the rate is bound by round trips:
//   BM_FramedUpload   the transport's upload to the simulated printer (log on, as
//                     connections use it), text exchange included;
//   BM_BlockExchange  the same blocks and one-line acknowledgements through a bare loop
//                     over a plain loopback connection (the printer side reads, checks
//                     the CRC, answers);
//   BM_RawTcpCopy     the file sent unframed, for scale only.
// Goal: BM_FramedUpload at least half of BM_BlockExchange. File size: COM_BENCH_MB (50).
#include "ComEnv.h"
#include "ComWifi.h"
#include "TcpFront.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
// A block is a 16-byte header followed by the payload: marker at 0, index at 4, length at 8, CRC
// at 12, data from 16.
constexpr std::size_t block = 4112;
constexpr std::size_t payload = 4096;

std::size_t bench_bytes()
{
    const char* mb = std::getenv("COM_BENCH_MB");
    // The cast comes before the shift, so the multiplication by 2^20 is done in size_t and not in
    // int; the default 50 gives 52 428 800 bytes.
    return static_cast<std::size_t>(mb ? std::atoi(mb) : 50) << 20;
}

// A .gx header followed by pseudo-random bytes, in memory and in a file.
struct PrintFile
{
    std::string bytes;
    std::string path = "/tmp/com_bench_upload_" + std::to_string(getpid()) + ".gx";
    PrintFile()
    {
        bytes = "xgcode 1.0\n";
        bytes.resize(bench_bytes());
        // The fixed seed gives the same bytes in every run, so results stay comparable. Filling
        // starts at 11, the length of the header line, which therefore survives.
        std::mt19937 random(5);
        for (std::size_t i = 11; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(random());
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before a benchmark opens it by path.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~PrintFile() { unlink(path.c_str()); }
};

const PrintFile& print_file()
{
    // Built on the first call and shared by the benchmarks after that; each fetches it before its
    // timed loop, so generating the data is not measured. The file is removed at normal program
    // exit.
    static PrintFile file;
    return file;
}

void put_be32(unsigned char* p, uint32_t v)
{
    // Most significant byte first, as the receiving loop reassembles it: 4096 is stored as 00 00
    // 10 00.
    p[0] = v >> 24;
    p[1] = v >> 16;
    p[2] = v >> 8;
    p[3] = v;
}

bool read_all(int fd, unsigned char* p, std::size_t n)
{
    while (n > 0)
    {
        // A TCP read may return only part of a block, so this continues until n bytes have
        // arrived. End of stream and errors both give false, which ends the serving loop.
        const ssize_t r = read(fd, p, n);
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// One loopback connection served by a thread running `serve` on the accepted socket.
struct Loopback
{
    int client = -1;
    std::thread server;
    template <class Serve>
    explicit Loopback(Serve serve)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is still zero here, so the system picks a free one; getsockname then writes it
        // back into `a` for the connect below.
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        client = socket(AF_INET, SOCK_STREAM, 0);
        // The kernel completes the handshake from the listen queue, so connect returns before
        // accept is called and one thread can do both.
        connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
        const int fd = accept(listener, nullptr, nullptr);
        close(listener);
        const int on = 1;
        // Without this on both ends, small writes such as the acknowledgements could be held back
        // to be merged, and the round trips would measure that delay.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Both are captured by value because the thread outlives the constructor's locals. The
        // thread owns the accepted socket and closes it once `serve` returns.
        server = std::thread([fd, serve] {
            serve(fd);
            close(fd);
        });
    }
    ~Loopback()
    {
        // Ending the sending side makes the server's read return 0, so `serve` finishes. It must
        // come before the join, which would otherwise wait forever.
        shutdown(client, SHUT_WR);
        server.join();
        close(client);
    }
};

void BM_FramedUpload(benchmark::State& state)
{
    const PrintFile& file = print_file();
    com::com_env().m29_pause_ms = 0;
    comsim::Printer printer;
    comsim::TcpFront front(printer);
    char folder[] = "/tmp/com_bench_logs.XXXXXX";
    // mkdtemp overwrites the X characters in place, hence a writable array. The inner scope below
    // destroys the connection before its log folder is deleted.
    mkdtemp(folder);
    {
        com::ComWifi wifi("127.0.0.1", front.port(), folder, true);
        // One upload first, so that the printer's storage is in place before timing.
        if (wifi.connect(3000, true, true) != 0 ||
            wifi.com_send_file(file.path, "0:/user/bench.gx", nullptr, nullptr, 99, "", 10000) != 0)
            state.SkipWithError("cannot upload to the simulated printer");
        // If the first upload failed, the state is already marked as skipped and this loop runs no
        // iteration.
        for (auto _ : state)
            if (wifi.com_send_file(file.path, "0:/user/bench.gx", nullptr, nullptr, 99, "",
                                   10000) != 0)
                state.SkipWithError("upload failed");
    }
    std::system((std::string("rm -rf ") + folder).c_str());
    state.SetBytesProcessed(state.iterations() * file.bytes.size());
}

void BM_BlockExchange(benchmark::State& state)
{
    const std::string& bytes = print_file().bytes;
    Loopback link([](int fd) {
        unsigned char in[block];
        while (read_all(fd, in, block))
        {
            const uint32_t index = in[4] << 24 | in[5] << 16 | in[6] << 8 | in[7];
            const uint32_t length = in[8] << 24 | in[9] << 16 | in[10] << 8 | in[11];
            const uint32_t crc = in[12] << 24 | in[13] << 16 | in[14] << 8 | in[15];
            char ack[32];
            // For index 7 the answer is "N7 ok" with CR LF, so n is 7; the terminating null is not
            // sent.
            const int n = snprintf(ack, sizeof ack, "N%u %s\r\n", index,
                                   comsim::crc32(in + 16, length) == crc ? "ok" : "error");
            if (write(fd, ack, n) != n)
                return;
        }
    });
    unsigned char out[block];
    char ack[64];
    for (auto _ : state)
    {
        // Numbering restarts with each pass over the file, while the connection stays open across
        // iterations.
        uint32_t index = 0;
        for (std::size_t at = 0; at < bytes.size(); at += payload, ++index)
        {
            // Only a last, partial block is shorter: 5000 bytes would give lengths 4096 and 904,
            // the latter padded with 3192 zeros so that every block sent has the same size.
            const std::size_t length = std::min(payload, bytes.size() - at);
            memcpy(out + 16, bytes.data() + at, length);
            memset(out + 16 + length, 0, payload - length);
            memcpy(out, "\x5A\x5A\xA5\xA5", 4);
            put_be32(out + 4, index);
            put_be32(out + 8, static_cast<uint32_t>(length));
            // Computed after the payload is in place and over `length` bytes only, without the
            // padding, exactly as the server checks it.
            put_be32(out + 12, comsim::crc32(out + 16, length));
            // Waiting for the answer before the next block keeps one block in flight. MSG_NOSIGNAL
            // turns a closed peer into an error return instead of a SIGPIPE that would end the
            // process.
            if (send(link.client, out, block, MSG_NOSIGNAL) != static_cast<ssize_t>(block) ||
                recv(link.client, ack, sizeof ack, 0) <= 0)
            {
                state.SkipWithError("exchange failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_RawTcpCopy(benchmark::State& state)
{
    const std::string& bytes = print_file().bytes;
    Loopback link([size = bytes.size()](int fd) {
        std::vector<unsigned char> in(1 << 16);
        for (;;)
        {
            // Counted afresh for each copy, since the stream has no framing and the known size
            // alone marks where one copy ends.
            std::size_t got = 0;
            while (got < size)
            {
                const ssize_t r = read(fd, in.data(), std::min(in.size(), size - got));
                if (r <= 0)
                    return;
                got += static_cast<std::size_t>(r);
            }
            if (write(fd, "k", 1) != 1)
                return;
        }
    });
    char done;
    for (auto _ : state)
    {
        for (std::size_t at = 0; at < bytes.size();)
        {
            // send may accept only part of what is left, so `at` advances by the count it returns.
            const ssize_t n = send(link.client, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
            {
                state.SkipWithError("copy failed");
                return;
            }
            at += static_cast<std::size_t>(n);
        }
        // The server's single byte comes only after the whole file was read, so an iteration
        // covers delivery and not just filling the socket buffers.
        recv(link.client, &done, 1, 0);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
} // namespace

// Wall time is used because much of the work is waiting on, or done by, other threads, which this
// thread's CPU time would leave out.
BENCHMARK(BM_FramedUpload)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockExchange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
