#include "platform/graphics/Quantize.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

namespace {

constexpr int MaxColors = 256;
// The histogram has cells of 4 x 4 x 4 colours (6 bits a channel).
constexpr int CellBits = 6;
constexpr int CellShift = 8 - CellBits;
constexpr std::size_t CellCount = std::size_t(1) << (3 * CellBits);
// A picture whose colours fill fewer cells than this (a gradient, a pale or dark photo) is
// quantised on its exact colours: its palette may need to be finer than the cells.
constexpr std::size_t FewCells = 1024;
constexpr int KMeansRounds = 2;
// The histogram's counts and sums are 32-bit, which holds 2^24 pixels of value 255: a larger
// picture is read in an even sample.
constexpr std::int64_t MaxSamples = std::int64_t(1) << 24;

// Pixel count, channel sums and the sum of squared values of a set of pixels.
struct TMoment {
    std::int64_t W = 0, R = 0, G = 0, B = 0;
    double Sq = 0;

    TMoment &operator+=(const TMoment &O)
    {
        W += O.W;
        R += O.R;
        G += O.G;
        B += O.B;
        Sq += O.Sq;
        return *this;
    }
    TMoment &operator-=(const TMoment &O)
    {
        W -= O.W;
        R -= O.R;
        G -= O.G;
        B -= O.B;
        Sq -= O.Sq;
        return *this;
    }
    // The squared length of the sums over W. A cut that leaves the largest total of this in
    // its two parts leaves them the least total variance.
    double Spread() const { return W ? (double(R) * R + double(G) * G + double(B) * B) / W : 0; }
    double Variance() const { return W ? Sq - Spread() : 0; }
    QRgb Mean() const
    {
        const auto Channel = [this](std::int64_t Sum) { return int((Sum + W / 2) / W); };
        return qRgb(Channel(R), Channel(G), Channel(B));
    }
};

// The histogram: pixels of each cell, the sample taking every Step-th pixel of every Step-th
// row.
struct THistogram {
    struct TCell {
        std::uint32_t W = 0, R = 0, G = 0, B = 0;
    };
    std::vector<TCell> Cells; // indexed by CellOf
    int Step = 1;
    std::size_t Occupied = 0;

    static std::size_t CellOf(int R, int G, int B)
    {
        return (std::size_t(R >> CellShift) << (2 * CellBits))
            | (std::size_t(G >> CellShift) << CellBits) | std::size_t(B >> CellShift);
    }
    // Calls Visit(Pixel) for the sample, Pixel pointing at blue, green, red.
    template <typename TVisit> void ForSample(const TBitmap &Bmp, TVisit &&Visit) const
    {
        for (int Y = 0; Y < Bmp.Height(); Y += Step) {
            const std::uint8_t *P = Bmp.ScanLine(Y);
            for (int X = 0; X < Bmp.Width(); X += Step, P += 3 * Step)
                Visit(P);
        }
    }
};

THistogram Histogram(const TBitmap &Bmp)
{
    THistogram H;
    H.Cells.resize(CellCount);
    const auto Samples = [&Bmp](std::int64_t Step) {
        return ((Bmp.Width() + Step - 1) / Step) * ((Bmp.Height() + Step - 1) / Step);
    };
    while (Samples(H.Step) > MaxSamples)
        ++H.Step;
    H.ForSample(Bmp, [&H](const std::uint8_t *P) {
        THistogram::TCell &Cell = H.Cells[THistogram::CellOf(P[2], P[1], P[0])];
        ++Cell.W;
        Cell.R += P[2];
        Cell.G += P[1];
        Cell.B += P[0];
    });
    for (const THistogram::TCell &Cell : H.Cells)
        H.Occupied += Cell.W != 0;
    return H;
}

// Directions in colour space whose farthest well-supported pixel keeps a palette entry of its
// own: the corners of the colour cube (black, white, the primaries and secondaries). Error
// diffusion only reproduces colours inside the palette's gamut, and the means that make the
// other entries lie inside the picture's, so without these the ends of a ramp come out dull.
constexpr int Ends[][3] = {{-1, -1, -1}, {1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1},
    {1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};
constexpr int EndCount = int(std::size(Ends));
// A pixel of noise is no extreme worth an entry: only cells of the histogram holding at least
// this many pixels, and this share of the sample, offer extremes.
constexpr std::int64_t MinSupport = 16;
constexpr std::int64_t SupportShare = 16384;

// The least colour of the histogram cell at Index.
std::array<int, 3> CellBase(std::size_t Index)
{
    constexpr int Mask = (1 << CellBits) - 1;
    return {int(Index >> (2 * CellBits)) << CellShift, (int(Index >> CellBits) & Mask) << CellShift,
        (int(Index) & Mask) << CellShift};
}

// The least and largest value along End over the colours of the histogram cell at Index.
std::pair<int, int> CellRange(const int (&End)[3], std::size_t Index)
{
    const std::array<int, 3> Base = CellBase(Index);
    int Low = 0, High = 0;
    for (int A = 0; A < 3; ++A) {
        const int Lo = End[A] * Base[A], Hi = End[A] * (Base[A] + (1 << CellShift) - 1);
        Low += std::min(Lo, Hi);
        High += std::max(Lo, Hi);
    }
    return {Low, High};
}

// For each end, the pixel farthest along it among the cells with support. A look at the
// cells bounds where that pixel can be; a second pass reads only the pixels there.
std::vector<QRgb> Extremes(const TBitmap &Bmp, const THistogram &H)
{
    std::int64_t Samples = 0;
    for (const THistogram::TCell &Cell : H.Cells)
        Samples += Cell.W;
    const std::int64_t Support = std::max(MinSupport, Samples / SupportShare);
    std::vector<std::size_t> Supported;
    for (std::size_t I = 0; I < H.Cells.size(); ++I)
        if (H.Cells[I].W >= Support)
            Supported.push_back(I);
    std::array<int, EndCount> Reached; // by some supported pixel for sure
    Reached.fill(INT_MIN);
    for (const std::size_t I : Supported)
        for (int E = 0; E < EndCount; ++E)
            Reached[E] = std::max(Reached[E], CellRange(Ends[E], I).first);
    std::vector<std::uint8_t> Marks(H.Cells.size()); // a bit for each end the cell may hold
    for (const std::size_t I : Supported)
        for (int E = 0; E < EndCount; ++E)
            if (CellRange(Ends[E], I).second >= Reached[E])
                Marks[I] |= std::uint8_t(1 << E);

    std::array<int, EndCount> Best;
    Best.fill(INT_MIN);
    std::array<QRgb, EndCount> Colors{};
    H.ForSample(Bmp, [&](const std::uint8_t *P) {
        const int Mark = Marks[THistogram::CellOf(P[2], P[1], P[0])];
        for (int E = 0; Mark >> E; ++E) {
            const int V = Ends[E][0] * P[2] + Ends[E][1] * P[1] + Ends[E][2] * P[0];
            if ((Mark >> E) & 1 && V > Best[E]) {
                Best[E] = V;
                Colors[E] = qRgb(P[2], P[1], P[0]);
            }
        }
    });
    std::vector<QRgb> Result;
    for (int E = 0; E < EndCount; ++E)
        if (Best[E] > INT_MIN && std::find(Result.begin(), Result.end(), Colors[E]) == Result.end())
            Result.push_back(Colors[E]);
    return Result;
}

// A colour of the picture with its pixels: an exact colour, or the pixels of one histogram
// cell at their mean.
struct TPoint {
    TMoment M;
    std::array<std::uint8_t, 3> C; // the mean, for cutting along an axis
};

TPoint MakePoint(const TMoment &M)
{
    const QRgb Mean = M.Mean();
    return {M, {std::uint8_t(qRed(Mean)), std::uint8_t(qGreen(Mean)), std::uint8_t(qBlue(Mean))}};
}

std::vector<TPoint> CellPoints(const THistogram &H)
{
    std::vector<TPoint> Points;
    Points.reserve(H.Occupied);
    for (const THistogram::TCell &Cell : H.Cells)
        if (Cell.W) {
            TMoment M{Cell.W, Cell.R, Cell.G, Cell.B, 0};
            M.Sq = M.Spread();
            Points.push_back(MakePoint(M));
        }
    return Points;
}

// The exact colours of a picture whose colours fill few cells, counted in a second pass over
// the sample: each occupied cell gets a slot of counters for its 64 colours.
std::vector<TPoint> ExactPoints(const TBitmap &Bmp, const THistogram &H)
{
    constexpr int SubColors = 1 << (3 * CellShift);
    constexpr int SubMask = (1 << CellShift) - 1;
    std::vector<std::int32_t> Slot(H.Cells.size(), -1);
    int Slots = 0;
    for (std::size_t I = 0; I < H.Cells.size(); ++I)
        if (H.Cells[I].W)
            Slot[I] = Slots++;
    std::vector<std::uint32_t> Counts(std::size_t(Slots) * SubColors);
    const auto SubColor = [](int R, int G, int B) {
        return ((R & SubMask) << (2 * CellShift)) | ((G & SubMask) << CellShift) | (B & SubMask);
    };
    H.ForSample(Bmp, [&](const std::uint8_t *P) {
        ++Counts[std::size_t(Slot[THistogram::CellOf(P[2], P[1], P[0])]) * SubColors
            + std::size_t(SubColor(P[2], P[1], P[0]))];
    });
    std::vector<TPoint> Points;
    for (std::size_t I = 0; I < H.Cells.size(); ++I) {
        if (Slot[I] < 0)
            continue;
        const std::array<int, 3> Base = CellBase(I);
        for (int S = 0; S < SubColors; ++S)
            if (const std::int64_t N = Counts[std::size_t(Slot[I]) * SubColors + S]) {
                const int R = Base[0] + (S >> (2 * CellShift)),
                          G = Base[1] + ((S >> CellShift) & SubMask), B = Base[2] + (S & SubMask);
                Points.push_back(
                    MakePoint({N, N * R, N * G, N * B, double(N) * (R * R + G * G + B * B)}));
            }
    }
    return Points;
}

// A box of the median cut: the points from Begin to End.
struct TBox {
    std::size_t Begin, End;
    TMoment Sum;
    double Variance;
};

// The cut of Box along one of the axes, at the value that leaves its two parts the least
// total variance; the lower part first. False when every point has the same colour.
bool CutBox(std::vector<TPoint> &Points, const TBox &Box, TBox &Lower, TBox &Upper)
{
    double Best = -1;
    int BestAxis = 0, BestValue = 0;
    for (int Axis = 0; Axis < 3; ++Axis) {
        std::array<TMoment, 256> Bins{};
        for (std::size_t I = Box.Begin; I < Box.End; ++I)
            Bins[Points[I].C[Axis]] += Points[I].M;
        TMoment Low;
        for (int Value = 0; Value < 255; ++Value) {
            Low += Bins[std::size_t(Value)];
            if (Low.W == 0 || Bins[std::size_t(Value)].W == 0)
                continue;
            TMoment High = Box.Sum;
            High -= Low;
            if (High.W == 0)
                break;
            const double Score = Low.Spread() + High.Spread();
            if (Score > Best) {
                Best = Score;
                BestAxis = Axis;
                BestValue = Value;
            }
        }
    }
    if (Best < 0)
        return false;
    const auto Middle = std::partition(Points.begin() + std::ptrdiff_t(Box.Begin),
        Points.begin() + std::ptrdiff_t(Box.End),
        [BestAxis, BestValue](const TPoint &P) { return P.C[BestAxis] <= BestValue; });
    const std::size_t Cut = std::size_t(Middle - Points.begin());
    Lower = {Box.Begin, Cut, {}, 0};
    Upper = {Cut, Box.End, {}, 0};
    for (TBox *Part : {&Lower, &Upper}) {
        for (std::size_t I = Part->Begin; I < Part->End; ++I)
            Part->Sum += Points[I].M;
        Part->Variance = Part->Sum.Variance();
    }
    return true;
}

// Median cut with variance-based cuts, as Wu's quantiser makes them: the box of the largest
// variance is cut in two until there are Count boxes or none can be cut; the palette is the
// means of the boxes.
std::vector<QRgb> MedianCutPalette(std::vector<TPoint> &Points, int Count)
{
    TBox All{0, Points.size(), {}, 0};
    for (const TPoint &P : Points)
        All.Sum += P.M;
    All.Variance = All.Sum.Variance();
    std::vector<TBox> Boxes{All};
    while (int(Boxes.size()) < Count) {
        const auto Widest = std::max_element(Boxes.begin(), Boxes.end(),
            [](const TBox &A, const TBox &B) { return A.Variance < B.Variance; });
        if (Widest->Variance <= 0)
            break;
        TBox Lower, Upper;
        if (!CutBox(Points, *Widest, Lower, Upper)) {
            Widest->Variance = 0;
            continue;
        }
        *Widest = Lower;
        Boxes.push_back(Upper);
    }
    std::vector<QRgb> Palette;
    for (const TBox &Box : Boxes)
        if (Box.Sum.W)
            Palette.push_back(Box.Sum.Mean());
    return Palette;
}

// Exact nearest palette entry by squared RGB distance. The colour cube is split into cells;
// each cell, when first asked, lists the entries that can be nearest to some colour in it:
// those no farther from the cell than the farthest point of the cell from the best entry.
// Cells of 8 x 8 x 8 colours draw their lists from those of the cells of 16 x 16 x 16 around
// them, and those from cells of 32 x 32 x 32, whose lists hold every entry that can be
// nearest anywhere inside. A search then compares a handful of entries without branching.
class TPaletteSearch
{
public:
    explicit TPaletteSearch(const std::vector<QRgb> &Palette)
    {
        for (std::size_t E = 0; E < Palette.size(); ++E)
            FPalette.push_back({std::int16_t(qRed(Palette[E])), std::int16_t(qGreen(Palette[E])),
                std::int16_t(qBlue(Palette[E])), std::uint8_t(E)});
    }

    int Nearest(int R, int G, int B)
    {
        const TSpan &Fine = Listed(FLevels.size() - 1, R, G, B);
        int Best = 0, BestDistance = INT_MAX;
        const TItem *I = FLevels.back().Items.data() + Fine.Start;
        for (const TItem *End = I + Fine.Count; I != End; ++I) {
            const int Distance =
                (I->R - R) * (I->R - R) + (I->G - G) * (I->G - G) + (I->B - B) * (I->B - B);
            Best = Distance < BestDistance ? I->Entry : Best;
            BestDistance = std::min(Distance, BestDistance);
        }
        return Best;
    }

private:
    struct TItem {
        std::int16_t R, G, B;
        std::uint8_t Entry;
    };
    struct TSpan {
        int Start = -1; // in the level's items; -1: not listed yet
        int Count = 0;
    };

    // The lists of one size of cell, Bits bits of each channel wide.
    struct TLevel {
        explicit TLevel(int ABits)
            : Bits(ABits)
            , Cells(256 >> ABits)
            , Spans(std::size_t(Cells) * Cells * Cells)
        {}

        int CellOf(int R, int G, int B) const
        {
            return ((R >> Bits) * Cells + (G >> Bits)) * Cells + (B >> Bits);
        }

        int Bits, Cells;
        std::vector<TSpan> Spans;
        std::vector<TItem> Items;
    };

    // The list of the cell of level L around (R, G, B), listed from its parent cell's first.
    const TSpan &Listed(std::size_t L, int R, int G, int B)
    {
        TLevel &Level = FLevels[L];
        const int Cell = Level.CellOf(R, G, B);
        TSpan &Span = Level.Spans[std::size_t(Cell)];
        if (Span.Start < 0) {
            if (L == 0)
                Span = List(Level, Cell, FPalette.data(), int(FPalette.size()));
            else {
                const TSpan &Parent = Listed(L - 1, R, G, B);
                Span = List(Level, Cell, FLevels[L - 1].Items.data() + Parent.Start, Parent.Count);
            }
        }
        return Span;
    }

    // Lists Cell of Level from the Count items at From.
    TSpan List(TLevel &Level, int Cell, const TItem *From, int Count)
    {
        const int Size = 1 << Level.Bits, N = Level.Cells;
        const int Lo[3] = {(Cell / (N * N)) * Size, ((Cell / N) % N) * Size, (Cell % N) * Size};
        const int Hi[3] = {Lo[0] + Size - 1, Lo[1] + Size - 1, Lo[2] + Size - 1};
        const auto Axis = [](int V, int Lo, int Hi, int &Least, int &Most) {
            const int In = std::max({Lo - V, V - Hi, 0}), Out = std::max(V - Lo, Hi - V);
            Least += In * In;
            Most += Out * Out;
        };
        FLeast.resize(std::size_t(Count));
        int Farthest = INT_MAX; // of the entry whose farthest point is nearest
        for (int K = 0; K < Count; ++K) {
            int Least = 0, Most = 0;
            Axis(From[K].R, Lo[0], Hi[0], Least, Most);
            Axis(From[K].G, Lo[1], Hi[1], Least, Most);
            Axis(From[K].B, Lo[2], Hi[2], Least, Most);
            FLeast[std::size_t(K)] = Least;
            Farthest = std::min(Farthest, Most);
        }
        const int Start = int(Level.Items.size());
        for (int K = 0; K < Count; ++K)
            if (FLeast[std::size_t(K)] <= Farthest)
                Level.Items.push_back(From[K]);
        return {Start, int(Level.Items.size()) - Start};
    }

    std::vector<TItem> FPalette;
    std::array<TLevel, 3> FLevels{TLevel(5), TLevel(4), TLevel(3)};
    std::vector<int> FLeast; // scratch of List
};

// Rounds of k-means over the points, each weighted by its pixels: every entry moves to the
// mean of the pixels nearest to it. Entries from Fixed on stay where they are.
void Refine(std::vector<QRgb> &Palette, std::size_t Fixed, const std::vector<TPoint> &Points)
{
    for (int Round = 0; Round < KMeansRounds; ++Round) {
        TPaletteSearch Search(Palette);
        std::vector<TMoment> Sums(Palette.size());
        for (const TPoint &P : Points)
            Sums[std::size_t(Search.Nearest(P.C[0], P.C[1], P.C[2]))] += P.M;
        for (std::size_t E = 0; E < Fixed; ++E)
            if (Sums[E].W)
                Palette[E] = Sums[E].Mean();
    }
}

// The nearest entry of each exact colour, once found: a table over the whole colour cube,
// allocated as untouched zero pages, of which a picture writes only the few its colours reach.
class TNearestMemo
{
public:
    explicit TNearestMemo(TPaletteSearch &Search)
        : FSearch(Search)
        , FTable(static_cast<std::uint16_t *>(std::calloc(std::size_t(1) << 24, 2)))
    {
        if (!FTable)
            throw std::bad_alloc();
    }

    int Nearest(int R, int G, int B)
    {
        std::uint16_t &Known = FTable.get()[(std::size_t(R) << 16) | (std::size_t(G) << 8) | B];
        if (!Known)
            Known = std::uint16_t(FSearch.Nearest(R, G, B) + 1);
        return Known - 1;
    }

private:
    struct TFree {
        void operator()(void *P) const { std::free(P); }
    };
    TPaletteSearch &FSearch;
    std::unique_ptr<std::uint16_t, TFree> FTable;
};

// Floyd-Steinberg error diffusion in serpentine order. With FromCells, a pixel takes the entry
// nearest to the centre of its histogram cell, looked up once per cell: error diffusion passes
// on the few units this may miss by, and the lookup is the inner loop's cost. Values pushed
// beyond the cube are clamped onto its faces, so a cell on a face stands for its point on that
// face, and the ends of a ramp still find the palette's extremes. Else each exact colour is
// looked up once.
std::vector<std::uint8_t> Dither(
    const TBitmap &Bmp, const std::vector<QRgb> &Palette, bool FromCells)
{
    const int W = Bmp.Width();
    std::vector<std::uint8_t> Pixels(std::size_t(W) * Bmp.Height());
    TPaletteSearch Search(Palette);
    std::vector<std::int16_t> NearestOfCell(FromCells ? CellCount : 0, -1);
    std::optional<TNearestMemo> Memo;
    if (!FromCells)
        Memo.emplace(Search);
    const auto Centre = [](int V) {
        constexpr int Size = 1 << CellShift;
        return V < Size ? 0 : V >= 256 - Size ? 255 : (V & -Size) + Size / 2;
    };
    // Errors in 1/16 units for the row in hand and the next, with a pixel of margin each side.
    std::vector<int> ThisRow(3 * (W + 2)), NextRow(3 * (W + 2));
    for (int Y = 0; Y < Bmp.Height(); ++Y) {
        std::fill(NextRow.begin(), NextRow.end(), 0);
        const bool Forward = (Y % 2) == 0;
        const int Dir = Forward ? 1 : -1;
        const std::uint8_t *Src = Bmp.ScanLine(Y);
        std::uint8_t *Dst = Pixels.data() + std::size_t(Y) * W;
        for (int N = 0; N < W; ++N) {
            const int X = Forward ? N : W - 1 - N;
            const int E = 3 * (X + 1);
            int Value[3];
            for (int C = 0; C < 3; ++C)
                Value[C] = std::clamp(Src[3 * X + 2 - C] + ((ThisRow[E + C] + 8) >> 4), 0, 255);
            int Index;
            if (FromCells) {
                std::int16_t &Cached =
                    NearestOfCell[THistogram::CellOf(Value[0], Value[1], Value[2])];
                if (Cached < 0)
                    Cached = std::int16_t(
                        Search.Nearest(Centre(Value[0]), Centre(Value[1]), Centre(Value[2])));
                Index = Cached;
            } else
                Index = Memo->Nearest(Value[0], Value[1], Value[2]);
            Dst[X] = std::uint8_t(Index);
            const QRgb Chosen = Palette[std::size_t(Index)];
            const int Error[3] = {
                Value[0] - qRed(Chosen), Value[1] - qGreen(Chosen), Value[2] - qBlue(Chosen)};
            for (int C = 0; C < 3; ++C) {
                ThisRow[E + 3 * Dir + C] += Error[C] * 7;
                NextRow[E - 3 * Dir + C] += Error[C] * 3;
                NextRow[E + C] += Error[C] * 5;
                NextRow[E + 3 * Dir + C] += Error[C];
            }
        }
        std::swap(ThisRow, NextRow);
    }
    return Pixels;
}

} // namespace

TIndexedPixels QuantizeBitmap(const TBitmap &Bmp)
{
    const THistogram H = Histogram(Bmp);
    const bool Exact = H.Occupied < FewCells;
    std::vector<TPoint> Points = Exact ? ExactPoints(Bmp, H) : CellPoints(H);
    const std::vector<QRgb> Kept = Extremes(Bmp, H);
    TIndexedPixels Result;
    Result.Palette = MedianCutPalette(Points, MaxColors - int(Kept.size()));
    const std::size_t Fixed = Result.Palette.size();
    Result.Palette.insert(Result.Palette.end(), Kept.begin(), Kept.end());
    Refine(Result.Palette, Fixed, Points);
    Result.Pixels = Dither(Bmp, Result.Palette, !Exact);
    return Result;
}

std::vector<std::uint8_t> DitherToPalette(const TBitmap &Bmp, const std::vector<QRgb> &Palette)
{
    return Dither(Bmp, Palette, false);
}
