/*
 * Starts xdg-open detached on the target and reports only whether it started.
 */
#include "platform/system/Shell.h"

#include <QProcess>

bool ShellExecuteOpen(const QString &Target)
{
    return QProcess::startDetached(QStringLiteral("xdg-open"), {Target});
}
