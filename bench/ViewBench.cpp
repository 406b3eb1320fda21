// The main window's picture view with a 6000 x 4000 photo on a 1280 x 1024 screen: opening
// the photo until it is painted at Fit to Page, a repaint after the view's size changes, the
// quarter turn, and the rotate, crop and undo commands as a click runs them (undo copy,
// command, repaint). Each against a floor measured in the same run: TurboJPEG decoding the
// file into one reused buffer, Qt's smooth scale of an already converted picture to the
// same display size, one plain memcpy of the picture's bytes. Before the timings, the
// program's peak memory above the idle window with the photo shown at Fit to Page and at
// Actual Size.
#include "bench/BenchPictures.h"
#include "imaging/uFormats.h"
#include "imaging/uProcess.h"
#include "tool/Application.h"
#include "tool/fSettings.h"
#include "tool/fTbMain.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr double PictureBytes = double(PhotoWidth) * PhotoHeight * 3; // 72 MB at 24 bits
constexpr double CommandGoal = 0.3;                                   // seconds

struct TFixture {
    QTemporaryDir Dir;
    QString Photo;
    TfrmTbMain *Main = nullptr;
    TBitmap Original; // the photo as loaded, to start each command from
};

TFixture *Fixture = nullptr;

double Seconds(const QElapsedTimer &Timer)
{
    return Timer.nsecsElapsed() / 1e9;
}

// The photo is made by a child process, so that making it leaves no mark on this
// process's memory.
bool MakePhoto(TFixture &F)
{
    F.Photo = F.Dir.filePath(QStringLiteral("DSC_0001.JPG"));
    const pid_t Child = fork();
    if (Child == 0)
        _exit(WritePhotoLikeJpeg(F.Photo, PhotoWidth, PhotoHeight, 90) > 0 ? 0 : 1);
    int Status = 0;
    return Child > 0 && waitpid(Child, &Status, 0) == Child && WIFEXITED(Status)
        && WEXITSTATUS(Status) == 0;
}

// A picture is painted when its view is: repaint() paints the visible part at once.
void Paint(TfrmTbMain &Main)
{
    Main.imgMain->repaint();
}

// The picture as the window shows it after a command, undone and undoable as at the start.
void RestoreOriginal(TFixture &F)
{
    TfrmTbMain &Main = *F.Main;
    Main.imgMain->Bitmap().Assign(F.Original);
    Main.imgMain->PictureChanged();
    Main.actFitPage->trigger();
    Paint(Main);
}

QSize FitPageSize(TFixture &F)
{
    RestoreOriginal(F);
    return F.Main->imgMain->size();
}

void BM_DecodeFloor(benchmark::State &State)
{
    TFixture &F = *Fixture;
    tjhandle Decoder = tjInitDecompress();
    const auto Pixels = std::make_unique_for_overwrite<unsigned char[]>(std::size_t(PictureBytes));
    std::memset(Pixels.get(), 0, std::size_t(PictureBytes)); // its pages taken before the timing
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        QFile File(F.Photo);
        if (!File.open(QIODevice::ReadOnly))
            State.SkipWithError("cannot read the photo");
        const QByteArray Data = File.readAll();
        if (tjDecompress2(Decoder, reinterpret_cast<const unsigned char *>(Data.constData()),
                static_cast<unsigned long>(Data.size()), Pixels.get(), PhotoWidth, 0, PhotoHeight,
                TJPF_BGR, 0))
            State.SkipWithError(tjGetErrorStr2(Decoder));
        benchmark::DoNotOptimize(Pixels.get());
        State.SetIterationTime(Seconds(Timer));
    }
    tjDestroy(Decoder);
}

// Opening the file as the open command does once the dialog has answered, until the
// picture is painted at Fit to Page. The window shows the same photo from the last
// iteration, as when the next photo of a folder is opened.
void BM_OpenToPainted(benchmark::State &State)
{
    TFixture &F = *Fixture;
    TfrmTbMain &Main = *F.Main;
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        if (!Main.OpenPicture(F.Photo))
            State.SkipWithError("the photo does not open");
        Paint(Main);
        State.SetIterationTime(Seconds(Timer));
    }
}

// Qt's smooth scale of the picture, already converted to a 32-bit QImage, to the size the
// view has at Fit to Page.
void BM_ScaleFloor(benchmark::State &State)
{
    TFixture &F = *Fixture;
    const QSize Display = FitPageSize(F);
    const QImage Converted = F.Original.ToImage();
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        const QImage Scaled =
            Converted.scaled(Display, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(Scaled.constBits());
        State.SetIterationTime(Seconds(Timer));
    }
}

// The view goes from another size back to its Fit to Page size, as a window's edge dragged
// to and fro, and is painted.
void BM_RepaintAfterResize(benchmark::State &State)
{
    TFixture &F = *Fixture;
    TfrmTbMain &Main = *F.Main;
    const QSize Display = FitPageSize(F);
    int Step = 0;
    for (auto _ : State) {
        Step = Step % 16 + 1;
        Main.pnlBack->resize(Display - QSize(Step * 6, Step * 4));
        Paint(Main);
        QElapsedTimer Timer;
        Timer.start();
        Main.pnlBack->resize(Display);
        Paint(Main);
        State.SetIterationTime(Seconds(Timer));
    }
}

void BM_MemcpyFloor(benchmark::State &State)
{
    const std::size_t Bytes = std::size_t(Fixture->Original.Bits().size());
    const auto From = std::make_unique<unsigned char[]>(Bytes);
    const auto To = std::make_unique<unsigned char[]>(Bytes);
    std::memset(From.get(), 1, Bytes);
    std::memset(To.get(), 2, Bytes);
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        std::memcpy(To.get(), From.get(), Bytes);
        benchmark::DoNotOptimize(To.get());
        State.SetIterationTime(Seconds(Timer));
    }
}

void BM_RotateBitmap90CW(benchmark::State &State)
{
    TBitmap Picture(Fixture->Original);
    for (auto _ : State) {
        QElapsedTimer Timer;
        Timer.start();
        RotateBitmap90CW(Picture);
        benchmark::DoNotOptimize(Picture.Bits().data());
        State.SetIterationTime(Seconds(Timer));
    }
}

// A command as a click runs it, from the photo at Fit to Page: its whole time until the
// picture is painted, and apart from it the undo copy a changing command takes first (the
// same copy made again beforehand), the repaint, and what is left: the command itself.
void RunCommand(
    benchmark::State &State, QAction *Command, bool TakesUndoCopy, void (*Prepare)(TfrmTbMain &))
{
    TFixture &F = *Fixture;
    TfrmTbMain &Main = *F.Main;
    double Undo = 0, Repaint = 0, Whole = 0;
    for (auto _ : State) {
        RestoreOriginal(F);
        Prepare(Main);
        QElapsedTimer Timer;
        Timer.start();
        if (TakesUndoCopy)
            Main.SaveUndo();
        Undo = Seconds(Timer);
        Timer.start();
        Command->trigger();
        const double Run = Seconds(Timer);
        Timer.start();
        Paint(Main);
        Repaint = Seconds(Timer);
        Whole = Run + Repaint;
        State.SetIterationTime(Whole);
    }
    State.counters["undo_copy_ms"] = Undo * 1e3;
    State.counters["command_ms"] = (Whole - Undo - Repaint) * 1e3;
    State.counters["repaint_ms"] = Repaint * 1e3;
}

void BM_RotateCommand(benchmark::State &State)
{
    RunCommand(State, Fixture->Main->actRotate, true, [](TfrmTbMain &) {});
}

// A frame over the middle of the view, four fifths of it each way.
void BM_CropCommand(benchmark::State &State)
{
    RunCommand(State, Fixture->Main->actCrop, true, [](TfrmTbMain &Main) {
        const QSize View = Main.pnlBack->size();
        Main.shpSelect->SetBounds(
            View.width() / 10, View.height() / 10, View.width() * 4 / 5, View.height() * 4 / 5);
        Main.shpSelect->setVisible(true);
    });
}

// Undoing a rotation.
void BM_UndoCommand(benchmark::State &State)
{
    RunCommand(State, Fixture->Main->actUndo, false, [](TfrmTbMain &Main) {
        Main.actRotate->trigger();
        Paint(Main);
    });
}

// Peak resident memory (VmHWM, reset to the present size first) above the window without a
// picture: opening the photo at Fit to Page, then switching to Actual Size and scrolling
// to the picture's far corner.
void MeasurePeakMemory(TFixture &F)
{
    TfrmTbMain &Main = *F.Main;
    Paint(Main);
    const qint64 Idle = StatusBytes("VmRSS");
    const auto ResetPeak = [] {
        QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
        return ClearRefs.open(QIODevice::WriteOnly) && ClearRefs.write("5") == 1;
    };
    if (!ResetPeak()) {
        std::printf("peak memory: not measured (the peak could not be reset)\n");
        return;
    }
    if (!Main.OpenPicture(F.Photo)) {
        std::printf("peak memory: not measured (the photo does not open)\n");
        return;
    }
    Paint(Main);
    const qint64 AtFit = StatusBytes("VmHWM");
    ResetPeak();
    Main.actActSize->trigger();
    Paint(Main);
    Main.scbMain->horizontalScrollBar()->setValue(Main.scbMain->horizontalScrollBar()->maximum());
    Main.scbMain->verticalScrollBar()->setValue(Main.scbMain->verticalScrollBar()->maximum());
    Paint(Main);
    const qint64 AtActual = StatusBytes("VmHWM");
    const double FitRatio = (AtFit - Idle) / PictureBytes;
    const double ActualRatio = (AtActual - Idle) / PictureBytes;
    std::printf("idle RSS %.1f MB; peak above idle with the photo at Fit to Page %.1f MB "
                "(%.2fx the 24-bit photo), at Actual Size %.1f MB (%.2fx); goal 1.30x: %s\n",
        Idle / 1e6, (AtFit - Idle) / 1e6, FitRatio, (AtActual - Idle) / 1e6, ActualRatio,
        std::max(FitRatio, ActualRatio) <= 1.30 ? "met" : "missed");
    Main.actFitPage->trigger();
}

void PrintCommand(const TTimes &Times, const char *Name)
{
    const auto It = Times.find(std::string(Name) + "/manual_time");
    if (It == Times.end())
        return;
    std::printf("%-40s %.3f s                                  goal %.2f s: %s\n",
        It->first.c_str(), It->second / 1e3, CommandGoal,
        It->second / 1e3 <= CommandGoal ? "met" : "missed");
}

// The offscreen platform's screen: 1280 x 1024 at 96 dpi.
bool UseScreen(const QString &ConfigFile)
{
    QFile Config(ConfigFile);
    if (!Config.open(QIODevice::WriteOnly)
        || Config.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1280,
            "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            < 0)
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + ConfigFile.toLocal8Bit());
    return true;
}

} // namespace

BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_OpenToPainted)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ScaleFloor)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RepaintAfterResize)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RotateBitmap90CW)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RotateCommand)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CropCommand)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_UndoCommand)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char **argv)
{
    TFixture F;
    if (!UseScreen(F.Dir.filePath(QStringLiteral("screen.json")))) {
        std::fprintf(stderr, "could not write the screen's settings\n");
        return 1;
    }
    int AppArgc = 1;
    TApplication App(AppArgc, argv);
    if (!MakePhoto(F)) {
        std::fprintf(stderr, "could not make the test photo\n");
        return 1;
    }
    Fixture = &F;

    SetSettingsFileName(F.Dir.filePath(QStringLiteral("tambrix.ini")));
    TfrmSettings Settings;
    frmSettings = &Settings;
    TfrmTbMain Main;
    frmTbMain = &Main;
    F.Main = &Main;
    Main.Tag = 1; // as after the first activation: no start screen
    Main.show();
    // painting starts once the platform has exposed the window
    QElapsedTimer Wait;
    Wait.start();
    while (!(Main.windowHandle() && Main.windowHandle()->isExposed()) && Wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!LoadPictureFile(F.Photo, F.Original)) {
        std::fprintf(stderr, "the test photo does not load\n");
        return 1;
    }
    MeasurePeakMemory(F);
    std::printf("view at Fit to Page: %d x %d in a window of %d x %d\n", FitPageSize(F).width(),
        FitPageSize(F).height(), Main.width(), Main.height());

    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    PrintRatio(Times, "BM_RepaintAfterResize/manual_time", "BM_ScaleFloor/manual_time", 2.0);
    PrintRatio(Times, "BM_RotateBitmap90CW/manual_time", "BM_MemcpyFloor/manual_time", 8.0);
    PrintRatio(Times, "BM_OpenToPainted/manual_time", "BM_DecodeFloor/manual_time", 1.5);
    PrintCommand(Times, "BM_RotateCommand");
    PrintCommand(Times, "BM_CropCommand");
    PrintCommand(Times, "BM_UndoCommand");
    frmTbMain = nullptr;
    frmSettings = nullptr;
    return 0;
}
