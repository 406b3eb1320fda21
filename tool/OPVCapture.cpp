#include "tool/OPVCapture.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Screen.h"

#include <QScopeGuard>
#include <QThread>

TOPVScreenCapture::TOPVScreenCapture(QObject *Owner)
    : QObject(Owner)
    , FBitmap(std::make_unique<TBitmap>())
{}

TOPVScreenCapture::~TOPVScreenCapture() = default;

QString TOPVScreenCapture::GetVersion() const
{
    return QStringLiteral("TOPVScreenCapture v1.0");
}

void TOPVScreenCapture::SetVersion(const QString &)
{
    // the version is fixed; a stored value is ignored
}

// The screens of this platform are true-colour: none has a system palette to copy, so the
// shot never carries one.
std::unique_ptr<TBitmap> TOPVScreenCapture::CaptureDesktop()
{
    const bool Minimized = FMinimize;
    if (Minimized)
        MinimizeApplication();
    const auto Restore = qScopeGuard([Minimized] {
        if (Minimized)
            RestoreApplication();
    });
    // a plain wait: nothing is repainted meanwhile, so the windows stay away
    if (FDelay > 0)
        QThread::msleep(static_cast<unsigned long>(FDelay));

    FBitmap->AssignImage(GrabPrimaryScreen());
    FBitmap->SetPixelFormat(TPixelFormat::pfDevice);
    auto Result = std::make_unique<TBitmap>();
    Result->Assign(*FBitmap);
    if (FAuto)
        CopyToClipboard();
    if (FOnCapture)
        FOnCapture(this);
    return Result;
}

void TOPVScreenCapture::CopyToClipboard()
{
    ClipboardAssign(*FBitmap);
}
