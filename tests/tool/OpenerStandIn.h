#pragma once

// A stand-in for the desktop's opener: while it lives, an "xdg-open" script first on PATH
// records what it receives as "<count of arguments>|<first argument>".
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class TOpenerStandIn
{
public:
    TOpenerStandIn()
        : FRecord(FDir.filePath(QStringLiteral("opened.txt")))
        , FOldPath(qgetenv("PATH"))
    {
        QFile Opener(FDir.filePath(QStringLiteral("xdg-open")));
        FValid = FDir.isValid() && Opener.open(QIODevice::WriteOnly)
            && Opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > "
                                           "'%1.tmp'\nmv '%1.tmp' '%1'\n")
                                .arg(FRecord)
                                .toUtf8())
                > 0;
        Opener.close();
        FValid =
            FValid && Opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", FDir.path().toUtf8() + ':' + FOldPath);
    }
    ~TOpenerStandIn() { qputenv("PATH", FOldPath); }
    TOpenerStandIn(const TOpenerStandIn &) = delete;
    TOpenerStandIn &operator=(const TOpenerStandIn &) = delete;

    bool IsValid() const { return FValid; }
    // Forgets what was received so far.
    void Clear() { QFile::remove(FRecord); }
    // What the last run received; empty until a run has finished.
    QString Received() const
    {
        QFile File(FRecord);
        return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
    }

private:
    QTemporaryDir FDir;
    QString FRecord;
    QByteArray FOldPath;
    bool FValid = false;
};
