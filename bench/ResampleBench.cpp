// ResampleBitmap on camera-sized pictures, against one plain pass that sums every byte of
// the same source: the least any resampler must spend reading it from memory.
#include "bench/BenchPictures.h"
#include "imaging/uTNResize.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

namespace {

const TBitmap &Source(int W, int H)
{
    static std::map<std::pair<int, int>, TBitmap> Cache;
    auto It = Cache.find({W, H});
    if (It == Cache.end())
        It = Cache.emplace(std::pair{W, H}, PhotoLikeBitmap(W, H)).first;
    return It->second;
}

// Every byte added up, 32 lanes of 16 bits at a time, which compilers turn into wide
// vector adds: the pass runs at the speed of memory, not of the arithmetic.
std::uint64_t SumOfBytes(const std::uint8_t *Data, std::size_t Size)
{
    std::uint64_t Sum = 0;
    std::size_t i = 0;
    while (i + 32 <= Size) {
        std::uint16_t Lanes[32] = {};
        // at most 256 rounds, so that no lane passes 255 * 256
        const std::size_t End = std::min(Size - Size % 32, i + 32 * 256);
        for (; i < End; i += 32)
            for (int k = 0; k < 32; ++k)
                Lanes[k] = std::uint16_t(Lanes[k] + Data[i + k]);
        for (const std::uint16_t Lane : Lanes)
            Sum += Lane;
    }
    for (; i < Size; ++i)
        Sum += Data[i];
    return Sum;
}

// Each iteration works on a fresh copy of the source, made outside the timed part; the
// floor below gets the same copy, so both start with the same data in the caches.
void BM_Resample(benchmark::State &State)
{
    const TBitmap &Src = Source(int(State.range(0)), int(State.range(1)));
    TBitmap Work;
    for (auto _ : State) {
        State.PauseTiming();
        Work = Src;
        State.ResumeTiming();
        ResampleBitmap(Work, int(State.range(2)), int(State.range(3)));
        benchmark::DoNotOptimize(Work.Bits().data());
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Src.Bits().size()));
}

void BM_ReadFloor(benchmark::State &State)
{
    const TBitmap &Src = Source(int(State.range(0)), int(State.range(1)));
    TBitmap Work;
    for (auto _ : State) {
        State.PauseTiming();
        Work = Src;
        State.ResumeTiming();
        benchmark::DoNotOptimize(SumOfBytes(Work.Bits().data(), Work.Bits().size()));
    }
    State.SetBytesProcessed(State.iterations() * std::int64_t(Src.Bits().size()));
}

} // namespace

BENCHMARK(BM_ReadFloor)->Args({6000, 4000})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Resample)
    ->Args({6000, 4000, 800, 533})
    ->Args({4000, 3000, 100, 75})
    ->Args({1000, 1000, 999, 999})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    PrintRatio(
        Times, "BM_Resample/6000/4000/800/533/real_time", "BM_ReadFloor/6000/4000/real_time", 2.0);
    return 0;
}
