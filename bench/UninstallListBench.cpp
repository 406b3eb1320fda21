// The uninstall list that setup writes at the end of a run, for 1,000 to 10,000 installed
// files: built from the file list and written safely (a new file, flushed, renamed over the
// name), for a first installation and for a second one into the same folder, which adds to
// the list already there. The reference is the floor of that work: the finished list's bytes
// written the same safe way.
#include "bench/BenchPictures.h"
#include "installer/inst.h"
#include "platform/system/Files.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString Dest = QStringLiteral("/opt/Acme Software");
const QString ListName = QStringLiteral("uninstall.ini");

// A file list as setup builds it: the program, the skin and the pictures of a setup.ini folder,
// 500 to a sub-folder.
QStringList FileList(int Count)
{
    QStringList Files{QStringLiteral("/tambrix.ex_"), QStringLiteral("/tambrix.skn")};
    for (int i = 0; i < Count - 2; ++i)
        Files << QStringLiteral("Data/Album %1/photo_%2.jpg")
                     .arg(i / 500)
                     .arg(i, 5, 10, QLatin1Char('0'));
    return Files;
}

QTemporaryDir &Dir()
{
    static QTemporaryDir Instance;
    return Instance;
}

QByteArray List(const QStringList &Files, const QByteArray &Old = QByteArray())
{
    return UninstallList(Dir().filePath(ListName), Old, Dest, Files);
}

void Write(benchmark::State &State, const TFolder &Folder, const QByteArray &Data)
{
    if (!WriteWholeFile(Folder, ListName, Data))
        State.SkipWithError("the list could not be written");
}

// A first installation: no list before.
void BM_UninstallList(benchmark::State &State)
{
    const QStringList Files = FileList(int(State.range(0)));
    const TFolder Folder = TFolder::Open(Dir().path());
    for (auto _ : State)
        Write(State, Folder, List(Files));
    State.SetComplexityN(State.range(0));
}

// The same files installed again: every key is found in the list already there.
void BM_UninstallListAgain(benchmark::State &State)
{
    const QStringList Files = FileList(int(State.range(0)));
    const QByteArray Old = List(Files);
    const TFolder Folder = TFolder::Open(Dir().path());
    for (auto _ : State)
        Write(State, Folder, List(Files, Old));
    State.SetComplexityN(State.range(0));
}

// The floor: the finished list written the same way.
void BM_WriteFloor(benchmark::State &State)
{
    const QByteArray Data = List(FileList(int(State.range(0))));
    const TFolder Folder = TFolder::Open(Dir().path());
    for (auto _ : State)
        Write(State, Folder, Data);
}

void PrintGoal(const TTimes &Times, const std::string &Name, double GoalMs)
{
    const auto a = Times.find(Name);
    if (a != Times.end())
        std::printf("%-40s %.1f ms %-32s goal %.0f ms: %s\n", Name.c_str(), a->second, "", GoalMs,
            a->second <= GoalMs ? "met" : "missed");
}

// Time per file at 10,000 files against 1,000: 1.0 for growth in proportion to the files.
void PrintGrowth(const TTimes &Times, const std::string &Name, double Goal)
{
    const auto a = Times.find(Name + "/1000/real_time"), b = Times.find(Name + "/10000/real_time");
    if (a == Times.end() || b == Times.end() || a->second <= 0)
        return;
    const double Growth = (b->second / 10000) / (a->second / 1000);
    std::printf("%-40s %.2fx %-32s goal %.2fx: %s\n", (Name + " per file").c_str(), Growth,
        "at 10000 files of at 1000", Goal, Growth <= Goal ? "met" : "missed");
}

} // namespace

BENCHMARK(BM_UninstallList)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oAuto);
BENCHMARK(BM_UninstallListAgain)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oAuto);
BENCHMARK(BM_WriteFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    TTimes Times;
    if (const int Result = RunBenchmarks(argc, argv, Times))
        return Result;
    PrintGoal(Times, "BM_UninstallList/10000/real_time", 1000);
    PrintGoal(Times, "BM_UninstallListAgain/10000/real_time", 1000);
    PrintGrowth(Times, "BM_UninstallList", 1.5);
    PrintGrowth(Times, "BM_UninstallListAgain", 1.5);
    PrintRatio(Times, "BM_UninstallList/10000/real_time", "BM_WriteFloor/10000/real_time", 20.0);
    PrintRatio(Times, "BM_UninstallList/1000/real_time", "BM_WriteFloor/1000/real_time", 20.0);
    return 0;
}
