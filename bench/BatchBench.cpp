// The batch wizard's run (ResizeFiles) over 20 photo-like 6000 x 4000 JPEGs with the 800
// preset, a footer text and quality 80, headless, against the codec floor: libjpeg-turbo's
// own API decoding each file into one reused buffer and encoding an 800 x 533 buffer at
// quality 80. Times are per photo; the run's fixed 300 ms pause at its end is left out of
// the per-photo figure and shown apart. Before the timings, one run is watched for its
// peak memory above the idle process, file by file.
#include "bench/BenchPictures.h"
#include "imaging/uFormats.h"
#include "imaging/uTNResize.h"
#include "tool/Application.h"
#include "tool/fBatchResize.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int PhotoCount = 20;
constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr double PictureBytes = double(PhotoWidth) * PhotoHeight * 3; // 72 MB at 24 bits
constexpr double FinalPause = 0.3;                                    // seconds

struct TFixture {
    QTemporaryDir Dir;
    QString Source;
    QString Target;
    QStringList Photos;
    qint64 Bytes = 0;
};

TFixture *Fixture = nullptr;

// The photos are made by a child process, so that making them leaves no mark on this
// process's memory.
bool MakePhotos(TFixture &F)
{
    F.Source = F.Dir.filePath(QStringLiteral("photos"));
    F.Target = F.Dir.filePath(QStringLiteral("resized"));
    QDir().mkpath(F.Source);
    QDir().mkpath(F.Target);
    for (int i = 0; i < PhotoCount; ++i)
        F.Photos << QDir(F.Source).filePath(
            QStringLiteral("DSC_%1.JPG").arg(i, 4, 10, QChar(u'0')));
    const pid_t Child = fork();
    if (Child == 0) {
        for (int i = 0; i < PhotoCount; ++i)
            if (WritePhotoLikeJpeg(F.Photos[i], PhotoWidth, PhotoHeight, 90, unsigned(i + 1)) <= 0)
                _exit(1);
        _exit(0);
    }
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)
        || WEXITSTATUS(Status) != 0)
        return false;
    for (const QString &Photo : F.Photos)
        F.Bytes += QFileInfo(Photo).size();
    return true;
}

void ClearTarget(const TFixture &F)
{
    QDir Target(F.Target);
    for (const QString &Name : Target.entryList(QDir::Files))
        Target.remove(Name);
}

// A wizard set up as the user would: source, target, the first preset, a footer.
std::unique_ptr<TfrmBatchResize> NewWizard(const TFixture &F)
{
    auto Wizard = std::make_unique<TfrmBatchResize>();
    Wizard->lstSizes->setCurrentIndex(0);
    Wizard->edtPath1->setText(F.Source);
    Wizard->edtPath2->setText(F.Target);
    Wizard->edtFooter->setText(QStringLiteral("(c) 2026 Tambrix photo club"));
    return Wizard;
}

void BM_ResizeFiles(benchmark::State &State)
{
    TFixture &F = *Fixture;
    double WithPause = 0;
    for (auto _ : State) {
        ClearTarget(F);
        const auto Wizard = NewWizard(F);
        QElapsedTimer Timer;
        Timer.start();
        Wizard->btnResize->click();
        const double Seconds = Timer.nsecsElapsed() / 1e9;
        if (Wizard->bar->value() != PhotoCount)
            State.SkipWithError("not every photo was written");
        WithPause = Seconds / PhotoCount;
        State.SetIterationTime((Seconds - FinalPause) / PhotoCount);
    }
    State.counters["with_pause_ms"] = WithPause * 1e3;
}

void BM_CodecFloor(benchmark::State &State)
{
    TFixture &F = *Fixture;
    tjhandle Decoder = tjInitDecompress();
    tjhandle Encoder = tjInitCompress();
    const auto Pixels = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(PictureBytes));
    // the 800 x 533 result of a photo, as the encoder's input
    TBitmap Small;
    LoadPictureFile(F.Photos.front(), Small);
    ResampleBitmap(Small, 800, 533);
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        for (const QString &Photo : F.Photos) {
            QFile File(Photo);
            if (!File.open(QIODevice::ReadOnly))
                State.SkipWithError("cannot read a photo");
            const QByteArray Data = File.readAll();
            if (tjDecompress2(Decoder, reinterpret_cast<const unsigned char *>(Data.constData()),
                    static_cast<unsigned long>(Data.size()), Pixels.get(), PhotoWidth, 0,
                    PhotoHeight, TJPF_BGR, 0))
                State.SkipWithError(tjGetErrorStr2(Decoder));
            benchmark::DoNotOptimize(Pixels.get());
            unsigned char *Out = nullptr;
            unsigned long Size = 0;
            if (tjCompress2(Encoder, Small.Bits().data(), Small.Width(), Small.Stride(),
                    Small.Height(), TJPF_BGR, &Out, &Size, TJSAMP_420, 80, TJFLAG_BOTTOMUP))
                State.SkipWithError(tjGetErrorStr2(Encoder));
            benchmark::DoNotOptimize(Out);
            tjFree(Out);
        }
        State.SetIterationTime(Timer.nsecsElapsed() / 1e9 / PhotoCount);
    }
    tjDestroy(Encoder);
    tjDestroy(Decoder);
}

// One run watched file by file: the peak resident memory (VmHWM, reset to the present
// size before the run) above the idle process, after each saved photo.
void MeasurePeakMemory(const TFixture &F)
{
    ClearTarget(F);
    const auto Wizard = NewWizard(F);
    std::vector<qint64> Peaks;
    QObject::connect(Wizard->bar, &QProgressBar::valueChanged, Wizard.get(), [&Peaks](int Value) {
        if (Value > 0) // not the reset to 0 at the start
            Peaks.push_back(StatusBytes("VmHWM"));
    });
    const qint64 Idle = StatusBytes("VmRSS");
    QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
    const bool Reset = ClearRefs.open(QIODevice::WriteOnly) && ClearRefs.write("5") == 1;
    ClearRefs.close();
    Wizard->btnResize->click();
    if (!Reset || Peaks.size() != std::size_t(PhotoCount)) {
        std::printf("peak memory: not measured (%s)\n",
            Reset ? "not every photo was written" : "the peak could not be reset");
        return;
    }
    std::printf("idle RSS %.1f MB; peak above idle after photo 1: %.1f MB, photo 10: %.1f MB, "
                "photo 20: %.1f MB\n",
        Idle / 1e6, (Peaks[0] - Idle) / 1e6, (Peaks[9] - Idle) / 1e6, (Peaks[19] - Idle) / 1e6);
    const double Ratio = double(Peaks.back() - Idle) / PictureBytes;
    std::printf("peak above idle over the run %.2fx one 24-bit photo (72.0 MB), %s from the "
                "second photo on; goal 1.30x: %s\n",
        Ratio, Peaks.back() - Peaks[1] < qint64(PictureBytes / 100) ? "flat" : "growing",
        Ratio <= 1.30 ? "met" : "missed");
}

} // namespace

BENCHMARK(BM_CodecFloor)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResizeFiles)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int AppArgc = 1;
    TApplication App(AppArgc, argv);

    TFixture F;
    if (!MakePhotos(F)) {
        std::fprintf(stderr, "could not make the test photos\n");
        return 1;
    }
    Fixture = &F;
    std::printf("%d photos of %d x %d, %.2f bits a pixel\n", PhotoCount, PhotoWidth, PhotoHeight,
        double(F.Bytes) * 8 / (double(PhotoWidth) * PhotoHeight * PhotoCount));

    SetSettingsFileName(F.Dir.filePath(QStringLiteral("tambrix.ini")));
    TfrmSettings Settings;
    frmSettings = &Settings;
    Settings.barQty->setValue(80);
    TfrmTbMain Main;
    frmTbMain = &Main;
    {
        // what an idle program has done already: its fonts and its windows drawn once
        TBitmap Warm(64, 64, TPixelFormat::pf24bit);
        Main.DrawFooterText(Warm, QStringLiteral("warm"), -1, -1);
        NewWizard(F)->grab();
    }
    MeasurePeakMemory(F);

    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    PrintRatio(Times, "BM_ResizeFiles/manual_time", "BM_CodecFloor/manual_time", 1.10);
    frmTbMain = nullptr;
    frmSettings = nullptr;
    return 0;
}
