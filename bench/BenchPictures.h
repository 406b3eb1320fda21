#pragma once

#include "platform/graphics/Graphics.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

// Photo-like pictures for the benchmarks: smooth gradients with a fine texture and sensor
// noise, so that JPEG at quality 90 spends about 2 to 3 bits a pixel, as on a camera photo.
TBitmap PhotoLikeBitmap(int Width, int Height, unsigned Seed = 1);

// The same picture compressed by libjpeg-turbo at Quality (4:2:0), written to FileName.
// Returns the file size in bytes.
qint64 WritePhotoLikeJpeg(
    const QString &FileName, int Width, int Height, int Quality, unsigned Seed = 1);

// The value of a "Name: 1234 kB" line of /proc/self/status (VmRSS, VmHWM), in bytes; -1
// when there is none.
qint64 StatusBytes(const char *Name);

// Real time per iteration of each benchmark run, by name, for the ratio lines printed
// after the runs: each goal compares a routine with its reference from the same run.
using TTimes = std::map<std::string, double>;
int RunBenchmarks(int argc, char **argv, TTimes &Times);
void PrintRatio(
    const TTimes &Times, const std::string &Name, const std::string &Reference, double Goal);
