/*
 * Builds photo-like test pictures and JPEG files for the benchmarks, reads memory figures from
 * /proc/self/status, and runs Google Benchmark through a console reporter that also records each
 * run's real time by name. RunBenchmarks fills the TTimes map that PrintRatio reads afterwards, so
 * ratio lines can only be printed once RunBenchmarks has returned.
 */
#include "bench/BenchPictures.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

TBitmap PhotoLikeBitmap(int Width, int Height, unsigned Seed)
{
    TBitmap Picture(Width, Height, TPixelFormat::pf24bit);
    // a texture of two crossing waves, worked out once per column and per row
    std::vector<int> ColWave(std::size_t(Width) * 3), RowWave(std::size_t(Height) * 3);
    for (int x = 0; x < Width; ++x)
        for (int c = 0; c < 3; ++c)
            ColWave[std::size_t(x) * 3 + c] = int(10 * std::sin(x * (0.031 + 0.017 * c)));
    for (int y = 0; y < Height; ++y)
        for (int c = 0; c < 3; ++c)
            RowWave[std::size_t(y) * 3 + c] = int(10 * std::sin(y * (0.023 + 0.011 * c)));

    std::uint32_t State = 2463534242u ^ Seed;
    for (int y = 0; y < Height; ++y) {
        std::uint8_t *Line = Picture.ScanLine(y);
        // Brightens down the picture: row 0 gives 40, and row 2000 of 4000 gives 40 + 75 = 115.
        const int Sky = 40 + 150 * y / Height;
        for (int x = 0; x < Width; ++x) {
            State ^= State << 13; // xorshift32: fast and plenty for noise
            State ^= State >> 17;
            State ^= State << 5;
            // Takes the low five bits, giving -16 to 15, shared by all three channels; each
            // channel then adds its own 0 to 7 from bits 8, 12 or 16 of the same state.
            const int Noise = int(State & 31) - 16;
            const int Base[3] = {Sky + 40 * x / Width, 60 + 120 * x / Width, 200 - Sky / 2};
            for (int c = 0; c < 3; ++c) {
                const int v = Base[c] + ColWave[std::size_t(x) * 3 + c]
                    + RowWave[std::size_t(y) * 3 + c] + Noise + int((State >> (8 + 4 * c)) & 7);
                // Base, waves and noise can leave 0 to 255, so the sum is clamped before it is
                // stored as a byte.
                Line[std::size_t(x) * 3 + c] = std::uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
    return Picture;
}

qint64 WritePhotoLikeJpeg(
    const QString &FileName, int Width, int Height, int Quality, unsigned Seed)
{
    QByteArray Jpeg;
    {
        // The inner scope releases the full-size bitmap before the file is written, so only the
        // compressed bytes are held then.
        const TBitmap Picture = PhotoLikeBitmap(Width, Height, Seed);
        tjhandle Tj = tjInitCompress();
        unsigned char *Out = nullptr;
        unsigned long Size = 0;
        const int Failed = tjCompress2(Tj, Picture.Bits().data(), Width, Picture.Stride(), Height,
            TJPF_BGR, &Out, &Size, TJSAMP_420, Quality, TJFLAG_BOTTOMUP);
        if (Failed == 0)
            Jpeg = QByteArray(reinterpret_cast<const char *>(Out), qsizetype(Size));
        // The copy is taken first, so the encoder's buffer can be freed whether or not compression
        // worked.
        tjFree(Out);
        tjDestroy(Tj);
        // The error is thrown only after both libjpeg-turbo resources are released.
        if (Failed)
            throw std::runtime_error("tjCompress2 failed");
    }
    QFile File(FileName);
    if (!File.open(QIODevice::WriteOnly) || File.write(Jpeg) != Jpeg.size())
        throw std::runtime_error("cannot write the test picture");
    return Jpeg.size();
}

qint64 StatusBytes(const char *Name)
{
    QFile File(QStringLiteral("/proc/self/status"));
    if (!File.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Key = QByteArray(Name) + ':';
    for (const QByteArray &Line : File.readAll().split('\n'))
        if (Line.startsWith(Key))
            return Line.mid(Key.size()).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

namespace {

class TRecordingReporter : public benchmark::ConsoleReporter
{
public:
    explicit TRecordingReporter(TTimes &Times)
        : FTimes(Times)
    {}

    void ReportRuns(const std::vector<Run> &Reports) override
    {
        // the median of repeated runs where there is one, else the single run
        for (const Run &R : Reports) {
            // A failed run records no time, so PrintRatio later prints nothing for it.
            if (R.error_occurred)
                continue;
            const std::string Name = R.run_name.str();
            // Once a median is recorded for a name, plain iteration runs of that name no longer
            // overwrite it.
            if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median")
                FMedian[Name] = FTimes[Name] = R.GetAdjustedRealTime();
            else if (R.run_type == Run::RT_Iteration && !FMedian.count(Name))
                FTimes[Name] = R.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(Reports);
    }

private:
    TTimes &FTimes;
    TTimes FMedian;
};

} // namespace

int RunBenchmarks(int argc, char **argv, TTimes &Times)
{
    benchmark::Initialize(&argc, argv);
    // Leftover arguments stop the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRecordingReporter Reporter(Times);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}

void PrintRatio(
    const TTimes &Times, const std::string &Name, const std::string &Reference, double Goal)
{
    const auto a = Times.find(Name), b = Times.find(Reference);
    // Nothing is printed when either name is missing or the reference time is not positive, which
    // also rules out a division by zero.
    if (a == Times.end() || b == Times.end() || b->second <= 0)
        return;
    // For example, 22 ms against 20 ms gives 1.10, which meets a goal of 1.10.
    const double Ratio = a->second / b->second;
    std::printf("%-40s %.2fx %-32s goal %.2fx: %s\n", Name.c_str(), Ratio,
        ("of " + Reference).c_str(), Goal, Ratio <= Goal ? "met" : "missed");
}
