// LoadPictureFile of a 24-megapixel photo and SavePictureFile of its 800 x 533 result at
// quality 80, each against libjpeg-turbo's own API doing the same work on a plain buffer.
// Both sides read or write a real file, so the comparison is file to file. CPU times are
// printed beside the real ones: flushing a saved file to disk is waiting, not work.
#include "bench/BenchPictures.h"
#include "imaging/uFormats.h"
#include "imaging/uTNResize.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;

struct TFixture {
    QTemporaryDir Dir;
    QString Photo;
    qint64 PhotoBytes = 0;
    TBitmap Small; // the photo resampled to 800 x 533

    TFixture()
    {
        Photo = Dir.filePath(QStringLiteral("photo.jpg"));
        PhotoBytes = WritePhotoLikeJpeg(Photo, PhotoWidth, PhotoHeight, 90);
        if (!LoadPictureFile(Photo, Small))
            throw std::runtime_error("the test photo does not load");
        ResampleBitmap(Small, 800, 533);
    }
};

TFixture &Fixture()
{
    static TFixture Instance;
    return Instance;
}

QByteArray ReadAll(const QString &FileName)
{
    QFile File(FileName);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Into one bitmap, as the batch and the main window load picture after picture; Fresh
// loads into a new bitmap each time, paying for new memory.
template <bool Fresh> void BM_LoadPictureFile(benchmark::State &State)
{
    TFixture &F = Fixture();
    TBitmap Reused;
    for (auto _ : State) {
        TBitmap New;
        TBitmap &Picture = Fresh ? New : Reused;
        if (!LoadPictureFile(F.Photo, Picture))
            State.SkipWithError("load failed");
        benchmark::DoNotOptimize(Picture.Bits().data());
    }
    State.counters["bits_per_pixel"] = double(F.PhotoBytes) * 8 / (PhotoWidth * PhotoHeight);
}

// The floor decodes into one buffer for every iteration: the least a decoder can spend.
void BM_TurboDecode(benchmark::State &State)
{
    TFixture &F = Fixture();
    tjhandle Tj = tjInitDecompress();
    const auto Pixels =
        std::make_unique_for_overwrite<unsigned char[]>(std::size_t(PhotoWidth) * PhotoHeight * 3);
    for (auto _ : State) {
        const QByteArray Data = ReadAll(F.Photo);
        if (tjDecompress2(Tj, reinterpret_cast<const unsigned char *>(Data.constData()),
                static_cast<unsigned long>(Data.size()), Pixels.get(), PhotoWidth, 0, PhotoHeight,
                TJPF_BGR, 0))
            State.SkipWithError(tjGetErrorStr2(Tj));
        benchmark::DoNotOptimize(Pixels.get());
    }
    tjDestroy(Tj);
}

void BM_SavePictureFile(benchmark::State &State)
{
    TFixture &F = Fixture();
    const QString Target = F.Dir.filePath(QStringLiteral("small.jpg"));
    for (auto _ : State)
        if (!SavePictureFile(Target, 80, F.Small))
            State.SkipWithError("save failed");
}

// The reference encoder writes the file plainly, or (SafeWrite) as SavePictureFile must:
// into a temporary file that is flushed to disk and renamed over the target, so that a
// failed write never damages the file it replaces.
template <bool SafeWrite> void BM_TurboEncode(benchmark::State &State)
{
    TFixture &F = Fixture();
    const QString Target = F.Dir.filePath(QStringLiteral("small-turbo.jpg"));
    tjhandle Tj = tjInitCompress();
    for (auto _ : State) {
        unsigned char *Out = nullptr;
        unsigned long Size = 0;
        if (tjCompress2(Tj, F.Small.Bits().data(), F.Small.Width(), F.Small.Stride(),
                F.Small.Height(), TJPF_BGR, &Out, &Size, TJSAMP_420, 80, TJFLAG_BOTTOMUP))
            State.SkipWithError(tjGetErrorStr2(Tj));
        const auto *Bytes = reinterpret_cast<const char *>(Out);
        bool Written;
        if constexpr (SafeWrite) {
            QSaveFile File(Target);
            Written = File.open(QIODevice::WriteOnly)
                && File.write(Bytes, qint64(Size)) == qint64(Size) && File.commit();
        } else {
            QFile File(Target);
            Written =
                File.open(QIODevice::WriteOnly) && File.write(Bytes, qint64(Size)) == qint64(Size);
        }
        if (!Written)
            State.SkipWithError("write failed");
        tjFree(Out);
    }
    tjDestroy(Tj);
}

} // namespace

BENCHMARK(BM_TurboDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPictureFile<false>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPictureFile<true>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboEncode<false>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboEncode<true>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SavePictureFile)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    PrintRatio(Times, "BM_LoadPictureFile<false>/real_time", "BM_TurboDecode/real_time", 1.10);
    PrintRatio(Times, "BM_LoadPictureFile<true>/real_time", "BM_TurboDecode/real_time", 1.10);
    PrintRatio(Times, "BM_SavePictureFile/real_time", "BM_TurboEncode<false>/real_time", 1.10);
    PrintRatio(Times, "BM_SavePictureFile/real_time", "BM_TurboEncode<true>/real_time", 1.10);
    return 0;
}
