// Reading a whole print file as the printer's firmware reads it before it is sent, side by side
// with reading the same bytes without looking at them: the check should keep up with a disk
// (goal: 300 MB/s or more, a 300 MB file in about the second after which its progress shows).
// Beside the KIV II's own numbered lines, G-code as another slicer writes it: made at benchmark
// time by prusa-slicer from a torus of our own, in fine layers, with z-hops and comments.
//
// The KIV II's lines are read once more as a plain G-code file with each kind of line end: a
// file whose lines end at CR should be read as fast as the same file at LF.
//
// PRINTFILE_BENCH_MB       size of the print file in MB (default 300)
// PRINTFILE_BENCH_ENDS_MB  size of the files of each line end in MB (default 100)
// PRINTFILE_BENCH_DIR      folder for the files (default: the system temporary folder)
#include "BenchFiles.h"

#include "back/PrintFileLimits.h"
#include "settings/DataMgr.h"
#include "Simple3DObject.h"
#include "StlParser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The catalogue's KIV II, whose own files the first benchmark reads.
constexpr int kKivII = 6;

struct Files {
    std::unique_ptr<QTemporaryDir> dir;
    QString gx;
    qint64 size = 0;
    QString sliced;
    qint64 slicedSize = 0;
};

// Another slicer's G-code of nine tori in 0.06 mm layers, about 50 MB.
void sliceWithPrusaSlicer(Files& f)
{
    const QString stl = f.dir->filePath("torus.stl");
    const auto torus = cwmesh::Simple3DObject::makeTorus(18.0f, 7.0f, 48, 160);
    if (cwmesh::STLParser().saveMesh(stl.toStdString(), {{torus, cwmesh::Matrix4()}}, true, nullptr) != 0)
        std::abort();
    f.sliced = f.dir->filePath("print.gcode");
    QProcess slicer;
    slicer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    slicer.start("prusa-slicer", {"--datadir", f.dir->filePath("config"), "--export-gcode", "--layer-height",
                                  "0.06", "--first-layer-height", "0.2", "--retract-lift", "0.4", "--duplicate",
                                  "9", "--output", f.sliced, stl});
    if (!slicer.waitForFinished(-1) || slicer.exitCode() != 0) {
        std::fprintf(stderr, "prusa-slicer failed to slice the benchmark's model\n");
        std::abort();
    }
    f.slicedSize = QFileInfo(f.sliced).size();
}

// A KIV II's own G-code of `bytes` or a little more, each line ended by `end`: numbered lines,
// layer comments and moves within the machine's limits, whole lines to the end, as the program
// writes them (a file that ends inside a line is one that may be cut off).
void writeKivLines(QFile& out, qint64 bytes, char end)
{
    QByteArray start =
        "N1 M118 X100 Y90 Z120\nN2 G130 X125 Y125 Z80 A120 B120\nN3 M140 S105 T0\nN4 M104 S225 T0\n";
    QByteArray chunk;
    for (int line = 5; chunk.size() < (1 << 20); ++line) {
        if (line % 200 == 0)
            chunk += ";layer:0.2\n";
        chunk += "N" + QByteArray::number(line) + " G1 X" + QByteArray::number(line % 200 - 100) + ".125 Y"
                 + QByteArray::number(line % 180 - 90) + ".5 E1234.56789 F1800\n";
    }
    const qint64 until = out.size() + bytes;
    out.write(start.replace('\n', end));
    chunk.replace('\n', end);
    while (out.size() < until)
        out.write(chunk);
    out.flush();
}

// A .gx file as a KIV II's own. Made once per run: writing it is not what is measured.
const Files& files()
{
    static const Files f = [] {
        Files f;
        f.dir = benchDir("PRINTFILE_BENCH_DIR", "printfile_bench");
        f.gx = f.dir->filePath("part.gx");
        QFile out(f.gx);
        out.open(QIODevice::WriteOnly);
        QByteArray header(58, '\0');
        header.replace(0, 11, "xgcode 1.0\n");
        qToLittleEndian<quint32>(58, header.data() + 24);
        out.write(header);
        writeKivLines(out, benchBytes("PRINTFILE_BENCH_MB", 300) - header.size(), '\n');
        f.size = out.size();
        sliceWithPrusaSlicer(f);
        return f;
    }();
    return f;
}

// The same KIV II lines as a .gcode file once with LF line ends and once with CR.
struct EndFiles {
    std::unique_ptr<QTemporaryDir> dir;
    QString lf;
    QString cr;
    qint64 size = 0;
};

const EndFiles& endFiles()
{
    static const EndFiles f = [] {
        EndFiles f;
        f.dir = benchDir("PRINTFILE_BENCH_DIR", "printfile_ends_bench");
        f.lf = f.dir->filePath("lf.gcode");
        f.cr = f.dir->filePath("cr.gcode");
        const qint64 bytes = benchBytes("PRINTFILE_BENCH_ENDS_MB", 100);
        for (const auto& [path, end] : {std::pair{f.lf, '\n'}, std::pair{f.cr, '\r'}}) {
            QFile out(path);
            out.open(QIODevice::WriteOnly);
            writeKivLines(out, bytes, end);
            f.size = out.size();
        }
        return f;
    }();
    return f;
}

void BM_ReadAsTheFirmware(benchmark::State& state)
{
    const Files& f = files();
    const DatMachine& machine = DataMgr::machine(kKivII);
    for (auto _ : state) {
        const auto beyond = PrintFileLimits::beyond(f.gx, machine);
        if (!beyond || !beyond->beyond.isEmpty() || !beyond->unread.isEmpty())
            state.SkipWithError("the file was not read as within the machine's limits");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}

// The send path's reading: the check and the digest of the bytes it read, in one pass.
void BM_ReadAsTheFirmwareWithTheDigest(benchmark::State& state)
{
    const Files& f = files();
    const DatMachine& machine = DataMgr::machine(kKivII);
    for (auto _ : state) {
        PrintFileDigest read;
        const auto beyond = PrintFileLimits::beyond(f.gx, machine, true, {}, &read);
        if (!beyond || !beyond->beyond.isEmpty() || !beyond->unread.isEmpty() || read.bytes != f.size)
            state.SkipWithError("the file was not read whole as within the machine's limits");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}

void BM_BareRead(benchmark::State& state)
{
    const Files& f = files();
    std::vector<char> block(static_cast<std::size_t>(PrintFileLimits::kBlockBytes));
    for (auto _ : state) {
        QFile in(f.gx);
        in.open(QIODevice::ReadOnly);
        qint64 total = 0;
        for (qint64 got; (got = in.read(block.data(), qint64(block.size()))) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}

// What the check says of another slicer's file is not the point: its pace on real lines is.
void BM_ReadAnotherSlicersGcode(benchmark::State& state)
{
    const Files& f = files();
    const DatMachine& machine = DataMgr::machine(kKivII);
    for (auto _ : state) {
        const auto beyond = PrintFileLimits::beyond(f.sliced, machine);
        if (!beyond || !beyond->unread.isEmpty())
            state.SkipWithError("the file was not read to its end");
        benchmark::DoNotOptimize(beyond);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.slicedSize);
}

// One file with its lines ended at `end`, LF or CR.
void BM_ReadLinesEndingAt(benchmark::State& state, char end)
{
    const EndFiles& f = endFiles();
    const QString& path = end == '\r' ? f.cr : f.lf;
    const DatMachine& machine = DataMgr::machine(kKivII);
    for (auto _ : state) {
        const auto beyond = PrintFileLimits::beyond(path, machine);
        if (!beyond || !beyond->beyond.isEmpty() || !beyond->unread.isEmpty())
            state.SkipWithError("the file was not read as within the machine's limits");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.size);
}

BENCHMARK(BM_BareRead)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsTheFirmware)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsTheFirmwareWithTheDigest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAnotherSlicersGcode)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLinesEndingAt, LF, '\n')->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadLinesEndingAt, CR, '\r')->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
