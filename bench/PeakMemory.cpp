// Peak memory of loading a 24-megapixel JPEG and resampling it to 800 x 533, above the
// idle process, from VmRSS and VmHWM in /proc/self/status. The photo is made by a child
// process so that making it leaves no mark on this process's peak.
#include "bench/BenchPictures.h"
#include "imaging/uFormats.h"
#include "imaging/uTNResize.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main()
{
    constexpr int W = 6000, H = 4000;
    constexpr double PictureBytes = double(W) * H * 3; // 72 MB at 24 bits
    QTemporaryDir Dir;
    const QString Photo = Dir.filePath(QStringLiteral("photo.jpg"));

    const pid_t Child = fork();
    if (Child == 0)
        _exit(WritePhotoLikeJpeg(Photo, W, H, 90) > 0 ? 0 : 1);
    int Status = 0;
    if (Child < 0 || waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)
        || WEXITSTATUS(Status) != 0) {
        std::fprintf(stderr, "could not make the test photo\n");
        return 1;
    }

    const qint64 Idle = StatusBytes("VmRSS");
    TBitmap Picture;
    if (!LoadPictureFile(Photo, Picture)) {
        std::fprintf(stderr, "the test photo does not load\n");
        return 1;
    }
    const qint64 AfterLoad = StatusBytes("VmHWM");
    ResampleBitmap(Picture, 800, 533);
    const qint64 Peak = StatusBytes("VmHWM");

    const double Ratio = double(Peak - Idle) / PictureBytes;
    std::printf("idle RSS %.1f MB, peak after load %.1f MB, peak after resample %.1f MB\n",
        Idle / 1e6, AfterLoad / 1e6, Peak / 1e6);
    std::printf("peak above idle %.1f MB = %.2fx the 24-bit picture (72.0 MB); goal 1.30x: %s\n",
        (Peak - Idle) / 1e6, Ratio, Ratio <= 1.30 ? "met" : "missed");
    return 0;
}
