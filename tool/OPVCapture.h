#pragma once

#include "platform/graphics/Graphics.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// A notify event: the handler receives the object that raised it.
using TNotifyEvent = std::function<void(QObject *Sender)>;

// A non-visual component that copies the primary screen into a bitmap, optionally with the
// application's windows out of the way and the shot put on the clipboard.
class TOPVScreenCapture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Auto READ Auto WRITE SetAuto)
    Q_PROPERTY(int Delay READ Delay WRITE SetDelay)
    Q_PROPERTY(bool Minimize READ Minimize WRITE SetMinimize)
    Q_PROPERTY(QString Version READ GetVersion WRITE SetVersion STORED false)

public:
    explicit TOPVScreenCapture(QObject *Owner = nullptr);
    ~TOPVScreenCapture() override;

    // Also put each capture on the clipboard.
    bool Auto() const { return FAuto; }
    void SetAuto(bool Value) { FAuto = Value; }
    // Milliseconds to wait with the windows away before copying the screen.
    int Delay() const { return FDelay; }
    void SetDelay(int Value) { FDelay = Value; }
    // Take the application's windows off the screen during the capture.
    bool Minimize() const { return FMinimize; }
    void SetMinimize(bool Value) { FMinimize = Value; }
    // Called after each capture, with this component as Sender.
    const TNotifyEvent &OnCapture() const { return FOnCapture; }
    void SetOnCapture(TNotifyEvent Value) { FOnCapture = std::move(Value); }
    QString GetVersion() const;
    void SetVersion(const QString &Value);

    // A new bitmap holding a shot of the primary screen; the caller owns it. The component
    // keeps the shot too. Throws EScreenUnavailable where the screen cannot be read.
    std::unique_ptr<TBitmap> CaptureDesktop();
    // Puts the last shot on the clipboard.
    void CopyToClipboard();

private:
    friend class TOPVCaptureTest;

    bool FAuto = true;
    std::unique_ptr<TBitmap> FBitmap;
    int FDelay = 500;
    bool FMinimize = true;
    TNotifyEvent FOnCapture;
};
