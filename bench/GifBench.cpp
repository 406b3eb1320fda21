// GIF output: how long SavePictureFile takes to write an 800 x 533 photo as GIF, against
// giflib's own median cut and encoder on the same pixels, and how faithful the colours are
// against ImageMagick's 256-colour Floyd-Steinberg route on the same pictures (its `convert`
// must be on the path).
#include "bench/BenchPictures.h"
#include "imaging/uFormats.h"
#include "imaging/uTNResize.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

// The picture a batch run saves: a 6000 x 4000 photo resampled to 800 x 533.
const TBitmap &SmallPhoto()
{
    static const TBitmap Small = [] {
        TBitmap Picture = PhotoLikeBitmap(6000, 4000);
        ResampleBitmap(Picture, 800, 533);
        return Picture;
    }();
    return Small;
}

QTemporaryDir &Dir()
{
    static QTemporaryDir Instance;
    return Instance;
}

void BM_SaveGif(benchmark::State &State)
{
    const QString Target = Dir().filePath(QStringLiteral("small.gif"));
    for (auto _ : State)
        if (!SavePictureFile(Target, 80, SmallPhoto()))
            State.SkipWithError("save failed");
}

int WriteToByteArray(GifFileType *Gif, const GifByteType *Data, int Length)
{
    static_cast<QByteArray *>(Gif->UserData)->append(reinterpret_cast<const char *>(Data), Length);
    return Length;
}

// giflib's median cut over the whole picture, its mapping without diffusion and its encoder,
// into memory: a steady yardstick for the time of a save.
void BM_GiflibEncode(benchmark::State &State)
{
    const TBitmap &Bmp = SmallPhoto();
    const int W = Bmp.Width(), H = Bmp.Height();
    for (auto _ : State) {
        const std::size_t Count = std::size_t(W) * H;
        std::vector<GifByteType> R(Count), G(Count), B(Count), Out(Count);
        for (int Y = 0; Y < H; ++Y) {
            const std::uint8_t *Src = Bmp.ScanLine(Y);
            for (int X = 0; X < W; ++X) {
                const std::size_t I = std::size_t(Y) * W + X;
                B[I] = Src[3 * X];
                G[I] = Src[3 * X + 1];
                R[I] = Src[3 * X + 2];
            }
        }
        int Size = 256;
        GifColorType Colors[256] = {};
        if (GifQuantizeBuffer(
                unsigned(W), unsigned(H), &Size, R.data(), G.data(), B.data(), Out.data(), Colors)
            == GIF_ERROR)
            State.SkipWithError("GifQuantizeBuffer failed");
        ColorMapObject *Map = GifMakeMapObject(256, Colors);
        QByteArray Data;
        int Error = 0;
        GifFileType *Gif = EGifOpen(&Data, WriteToByteArray, &Error);
        EGifSetGifVersion(Gif, true);
        bool Ok = EGifPutScreenDesc(Gif, W, H, 8, 0, Map) == GIF_OK
            && EGifPutImageDesc(Gif, 0, 0, W, H, false, nullptr) == GIF_OK;
        for (int Y = 0; Y < H && Ok; ++Y)
            Ok = EGifPutLine(Gif, Out.data() + std::size_t(Y) * W, W) == GIF_OK;
        Ok = EGifCloseFile(Gif, &Error) == GIF_OK && Ok;
        GifFreeMapObject(Map);
        if (!Ok)
            State.SkipWithError("giflib could not encode");
        benchmark::DoNotOptimize(Data.data());
    }
}

// --- colour fidelity ---

// A smooth two-dimensional colour gradient with no noise: any banding shows at once.
TBitmap SmoothGradient(int W, int H)
{
    TBitmap Picture(W, H, TPixelFormat::pf24bit);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t *Line = Picture.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            Line[3 * X + 2] = std::uint8_t(255 * X / (W - 1));
            Line[3 * X + 1] = std::uint8_t(255 * Y / (H - 1));
            Line[3 * X] = std::uint8_t(255 - 255 * (X + Y) / (W + H - 2));
        }
    }
    return Picture;
}

// A photo-like picture of strong colours: hue, saturation and brightness drift across it with
// a fine texture and sensor noise, so it holds saturated regions next to dark and pale ones.
TBitmap ColourfulPhoto(int W, int H, unsigned Seed)
{
    TBitmap Picture(W, H, TPixelFormat::pf24bit);
    std::uint32_t State = 2463534242u ^ Seed;
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t *Line = Picture.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            State ^= State << 13;
            State ^= State >> 17;
            State ^= State << 5;
            const double U = double(X) / W, V = double(Y) / H;
            const double Hue = std::fmod(3 + 2.2 * U + 0.8 * std::sin(5.1 * V + 2 * U), 1.0);
            const double Sat = std::clamp(0.55 + 0.5 * std::sin(3.3 * U - 2.1 * V), 0.0, 1.0);
            const double Val = std::clamp(0.6 + 0.45 * std::cos(4.2 * V + 1.3 * U)
                    + 0.04 * std::sin(X * 0.21) * std::sin(Y * 0.17),
                0.0, 1.0);
            const QColor C = QColor::fromHsvF(Hue, Sat, Val);
            const int Noise[3] = {
                int(State & 15) - 8, int((State >> 4) & 15) - 8, int((State >> 8) & 15) - 8};
            Line[3 * X + 2] = std::uint8_t(std::clamp(C.red() + Noise[0], 0, 255));
            Line[3 * X + 1] = std::uint8_t(std::clamp(C.green() + Noise[1], 0, 255));
            Line[3 * X] = std::uint8_t(std::clamp(C.blue() + Noise[2], 0, 255));
        }
    }
    return Picture;
}

// A sky: one colour fading into another down the picture, as a line through the colour cube.
TBitmap Sky(int W, int H)
{
    TBitmap Picture(W, H, TPixelFormat::pf24bit);
    for (int Y = 0; Y < H; ++Y) {
        std::uint8_t *Line = Picture.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const double T = (Y + 0.3 * X) / (H + 0.3 * W);
            Line[3 * X + 2] = std::uint8_t(40 + 160 * T);
            Line[3 * X + 1] = std::uint8_t(80 + 140 * T);
            Line[3 * X] = std::uint8_t(160 + 95 * T);
        }
    }
    return Picture;
}

// Flat saturated shapes on white with anti-aliased edges, as a chart or a logo: a dozen
// colours and many more at the edges.
TBitmap FlatGraphic(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    const QColor Colors[] = {QColor(230, 25, 75), QColor(60, 180, 75), QColor(255, 225, 25),
        QColor(0, 130, 200), QColor(245, 130, 48), QColor(145, 30, 180), QColor(70, 240, 240),
        QColor(240, 50, 230), QColor(0, 0, 0), QColor(0, 0, 128), QColor(128, 0, 0),
        QColor(0, 255, 0)};
    int K = 0;
    for (int Y = 0; Y < H; Y += H / 6)
        for (int X = 0; X < W; X += W / 8, ++K) {
            Painter.setBrush(Colors[K % 12]);
            if (K % 3 == 0)
                Painter.drawEllipse(QRectF(X + 3.3, Y + 2.7, W / 8.0 - 7, H / 6.0 - 6));
            else if (K % 3 == 1)
                Painter.drawRoundedRect(
                    QRectF(X + 5.5, Y + 4.5, W / 8.0 - 11, H / 6.0 - 9), 12, 12);
            else
                Painter.drawPolygon(QPolygonF({QPointF(X + W / 16.0, Y + 3.0),
                    QPointF(X + W / 8.0 - 4, Y + H / 6.0 - 3), QPointF(X + 4, Y + H / 6.0 - 3)}));
        }
    Painter.end();
    TBitmap Picture;
    Picture.AssignImage(Image);
    return Picture;
}

// Full ramps of red, green, blue and grey, 256 columns each band, above a field of colours
// that competes with them for palette entries.
TBitmap Ramps()
{
    TBitmap Picture(256, 256, TPixelFormat::pf24bit);
    for (int Y = 0; Y < 256; ++Y) {
        std::uint8_t *Line = Picture.ScanLine(Y);
        for (int X = 0; X < 256; ++X) {
            std::uint8_t *P = Line + 3 * X;
            const int Band = Y / 16;
            if (Band < 4) {
                P[0] = std::uint8_t(Band == 2 || Band == 3 ? X : 0);
                P[1] = std::uint8_t(Band == 1 || Band == 3 ? X : 0);
                P[2] = std::uint8_t(Band == 0 || Band == 3 ? X : 0);
            } else {
                P[0] = std::uint8_t(64 + (X * Y) % 128);
                P[1] = std::uint8_t(Y);
                P[2] = std::uint8_t((X + 2 * Y) % 256);
            }
        }
    }
    return Picture;
}

TBitmap To24(const TBitmap &Picture)
{
    TBitmap Copy(Picture);
    Copy.SetPixelFormat(TPixelFormat::pf24bit);
    return Copy;
}

double Psnr(const TBitmap &A, const TBitmap &B)
{
    const TBitmap X = To24(A), Y = To24(B);
    if (X.Width() != Y.Width() || X.Height() != Y.Height())
        throw std::runtime_error("sizes differ");
    double Sum = 0;
    for (int Row = 0; Row < X.Height(); ++Row)
        for (int I = 0; I < 3 * X.Width(); ++I) {
            const double D = double(X.ScanLine(Row)[I]) - Y.ScanLine(Row)[I];
            Sum += D * D;
        }
    const double Mse = Sum / (3.0 * X.Width() * X.Height());
    return Mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / Mse);
}

TBitmap OurGif(const TBitmap &Source, const QString &Name)
{
    const QString Path = Dir().filePath(Name + QStringLiteral("-ours.gif"));
    TBitmap Result;
    if (!SavePictureFile(Path, 80, Source) || !LoadPictureFile(Path, Result))
        throw std::runtime_error("our GIF failed");
    return To24(Result);
}

TBitmap ImageMagickGif(const TBitmap &Source, const QString &Name)
{
    const QString In = Dir().filePath(Name + QStringLiteral(".png")),
                  Out = Dir().filePath(Name + QStringLiteral("-im.gif"));
    if (!SavePictureFile(In, 80, To24(Source)))
        throw std::runtime_error("cannot write the source picture");
    if (QProcess::execute(QStringLiteral("convert"),
            {In, QStringLiteral("-dither"), QStringLiteral("FloydSteinberg"),
                QStringLiteral("-colors"), QStringLiteral("256"), Out})
        != 0)
        throw std::runtime_error("ImageMagick's convert failed");
    TBitmap Result;
    if (!LoadPictureFile(Out, Result))
        throw std::runtime_error("ImageMagick's GIF does not load");
    return To24(Result);
}

// The mean of channel C over the pixels where Source has it at most Limit: how a saturated
// colour's weak channel comes out.
double WeakChannelMean(const TBitmap &Source, const TBitmap &Picture, int C, int Limit)
{
    double Sum = 0;
    int Count = 0;
    for (int Y = 0; Y < Source.Height(); ++Y)
        for (int X = 0; X < Source.Width(); ++X)
            if (Source.ScanLine(Y)[3 * X + C] <= Limit) {
                Sum += Picture.ScanLine(Y)[3 * X + C];
                ++Count;
            }
    return Count ? Sum / Count : 0;
}

// The least and largest value of channel C (0 blue, 1 green, 2 red) in rows Y0 to Y1 - 1.
std::pair<int, int> ChannelRange(const TBitmap &Picture, int C, int Y0, int Y1)
{
    int Low = 255, High = 0;
    for (int Y = Y0; Y < Y1; ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const int V = Picture.ScanLine(Y)[3 * X + C];
            Low = std::min(Low, V);
            High = std::max(High, V);
        }
    return {Low, High};
}

void ReportQuality()
{
    TBitmap Photo32 = PhotoLikeBitmap(640, 480, 2);
    Photo32.SetPixelFormat(TPixelFormat::pf32bit);
    const TBitmap Ramp = Ramps(), Colourful = ColourfulPhoto(1200, 800, 3);
    struct TPicture {
        const char *Name;
        TBitmap Picture;
    };
    std::vector<TPicture> Pictures = {
        {"photo-1200x800", PhotoLikeBitmap(1200, 800)},
        {"photo-800x533", SmallPhoto()},
        {"photo-640x480-32bit", Photo32},
        {"colourful-1200x800", Colourful},
        {"gradient-1024x768", SmoothGradient(1024, 768)},
        {"sky-800x600", Sky(800, 600)},
        {"graphic-800x600", FlatGraphic(800, 600)},
        {"ramps-256x256", Ramp},
    };
    // A real photo from the shared corpus, when TAMBRIX_TESTDATA names its folder.
    const QString Corpus = qEnvironmentVariable("TAMBRIX_TESTDATA");
    TBitmap Real;
    if (!Corpus.isEmpty()
        && LoadPictureFile(Corpus + QStringLiteral("/jpeg/libjpeg-turbo/testorig.jpg"), Real))
        Pictures.push_back({"testorig.jpg-227x149", Real});
    std::printf("\nPSNR of the GIF against its source (dB)\n");
    for (const auto &P : Pictures) {
        const double Ours = Psnr(P.Picture, OurGif(P.Picture, P.Name));
        const double Theirs = Psnr(P.Picture, ImageMagickGif(P.Picture, P.Name));
        std::printf("%-24s ours %5.2f  ImageMagick %5.2f  goal >= ImageMagick: %s\n", P.Name, Ours,
            Theirs, Ours >= Theirs ? "met" : "missed");
    }

    // Saturated colours keep their weak channel low.
    const TBitmap OursColourful = OurGif(Colourful, "colourful"),
                  TheirsColourful = ImageMagickGif(Colourful, "colourful");
    std::printf("\nSaturated colours of colourful-1200x800: mean of a channel where the source "
                "has it <= 10\n");
    const char *ChannelNames[] = {"blue", "green", "red"};
    for (int C = 0; C < 3; ++C)
        std::printf("%-6s source %5.1f  ours %5.1f  ImageMagick %5.1f\n", ChannelNames[C],
            WeakChannelMean(Colourful, Colourful, C, 10),
            WeakChannelMean(Colourful, OursColourful, C, 10),
            WeakChannelMean(Colourful, TheirsColourful, C, 10));

    // Each band of the ramp picture must still reach 0 and 255 in its own channels.
    const TBitmap Ours = OurGif(Ramp, "ramps"), Theirs = ImageMagickGif(Ramp, "ramps");
    std::printf("\nRamp ends (least-largest value of the band's channel)\n");
    const char *Bands[] = {"red", "green", "blue", "grey"};
    const int Channel[] = {2, 1, 0, 1};
    for (int Band = 0; Band < 4; ++Band) {
        const auto A = ChannelRange(Ours, Channel[Band], 16 * Band, 16 * Band + 16);
        const auto B = ChannelRange(Theirs, Channel[Band], 16 * Band, 16 * Band + 16);
        std::printf("%-6s ramp  ours %3d-%3d  ImageMagick %3d-%3d  goal 0-255: %s\n", Bands[Band],
            A.first, A.second, B.first, B.second,
            A.first == 0 && A.second == 255 ? "met" : "missed");
    }
}

} // namespace

BENCHMARK(BM_GiflibEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveGif)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication App(argc, argv); // for QProcess
    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    // Saving through giflib's median cut with our diffusion took 3.0x this yardstick (16.8 ms
    // against 5.6 ms on the machine where the quantiser was written); the goal is twice that.
    PrintRatio(Times, "BM_SaveGif/real_time", "BM_GiflibEncode/real_time", 6.0);
    ReportQuality();
    return 0;
}
