#pragma once

#include "platform/graphics/Graphics.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

class QFrame;
class QAction;
class QPainter;
class QPushButton;

// The image control: holds one picture, a bitmap or another picture object such as a JPEG,
// and paints it either at its own size from the top-left corner or stretched to the control.
// At its own size only the exposed part is converted for painting. Stretched, it paints a
// display-sized copy scaled from a reduced copy of the picture (see DisplayReduction), both
// kept until the picture changes; a new control size only rescales. Changes of the bitmap
// are noticed by its Generation; whoever changes the picture otherwise (a picture object,
// palette entries alone) or needs the new size of AutoSize calls PictureChanged.
class TImage : public QWidget
{
    Q_OBJECT

public:
    explicit TImage(QWidget *parent = nullptr);

    bool Stretch() const { return FStretch; }
    void SetStretch(bool Value);
    // The control takes the picture's size whenever the picture changes.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    // The picture as a bitmap; a picture held as another object is decoded into it first
    // and the bitmap takes its place.
    TBitmap &Bitmap();
    // The picture object when the picture is not a plain bitmap, else nullptr.
    TGraphic *Graphic() const { return FGraphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> Graphic);
    // Width and height of the picture, whichever form it is held in.
    QSize PictureSize() const;
    void PictureChanged();

signals:
    void MouseDown(QMouseEvent *Event);
    void MouseMove(QMouseEvent *Event);
    void MouseUp(QMouseEvent *Event);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    // The picture to paint: the bitmap, or the decoded copy of a picture object; nullptr
    // when there is none or it cannot be decoded.
    const TBitmap *ShownBitmap();
    void DropDisplay();
    void PaintUnscaled(QPainter &Painter, const TBitmap &Picture, const QRect &Exposed);
    QImage StretchedImage(const TBitmap &Picture);

    TBitmap FBitmap;
    std::unique_ptr<TGraphic> FGraphic;
    bool FStretch = false;
    bool FAutoSize = false;
    TBitmap FDecoded; // FGraphic's pixels, decoded once
    bool FDecodedValid = false;
    std::uint64_t FShownGeneration = 0; // FBitmap's generation the copies below were made of
    QImage FReduced;                    // the picture reduced by FReduction each way
    int FReduction = 0;
    QImage FDisplay;
    QSize FDisplayFor; // the control size FDisplay was made for
    bool FDisplayValid = false;
};

// A rectangle with a dashed grey pen and a clear brush: the crop frame. Its bounds are
// signed: a width or height of 0 or below leaves a frame without area, which is not drawn
// and gets no mouse events, while its top-left corner stays the origin of its coordinates.
// Mouse moves are reported also while no button is down.
class TShape : public QWidget
{
    Q_OBJECT

public:
    explicit TShape(QWidget *parent = nullptr);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // A value for the owner's use.
    int Tag = 0;

signals:
    void MouseDown(QMouseEvent *Event);
    void MouseMove(QMouseEvent *Event);
    void MouseUp(QMouseEvent *Event);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
};

// A label that reports clicks (the web-address labels) and its mouse events with positions
// in its own coordinates (the text overlays). Its TFont sets the face, pixel size and text
// colour; a label shown with SetFont fills its box with its parent's colour.
class TLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent = nullptr);

    const TFont &Font() const { return FFont; }
    void SetFont(const TFont &Value);

signals:
    void Click();
    void DblClick();
    void MouseDown(QMouseEvent *Event);
    void MouseMove(QMouseEvent *Event);
    void MouseUp(QMouseEvent *Event);

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;

private:
    TFont FFont;
};

// The names of the files in one folder that match a mask of ";"-separated wildcards,
// without regard to case, sorted by name without regard to case. Hidden files (a name
// starting with "." or the hidden attribute) and system files are not listed. The folder
// is read when the list is first used.
class TFileListBox : public QWidget
{
    Q_OBJECT

public:
    explicit TFileListBox(QWidget *parent = nullptr);

    QString Mask() const { return FMask; }
    void SetMask(const QString &Value);
    QString Directory() const { return FDirectory; }
    // Moves to the folder of Path (a folder, or a file in one) and reads it; nothing is
    // selected afterwards.
    void ApplyFilePath(const QString &Path);
    // Moves to the folder Dir and reads it; a folder that does not exist lists nothing.
    void SetDirectory(const QString &Dir);
    // Reads the folder again; the selection keeps its position when that is still valid.
    void Update();

    const QStringList &Items();
    int Count();
    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int Value);     // -1 or out of range: nothing selected
    int IndexOf(const QString &Name); // without regard to case; -1 when absent

private:
    void ReadFolder();
    void EnsureRead();

    QString FMask;
    QString FDirectory;
    QStringList FItems;
    int FItemIndex = -1;
    bool FRead = false;
};

// A spin edit without a range that reads its text as a whole number, in its locale's digits
// or in ASCII ones: a text that is none (empty, a lone sign) counts as 0 and stays as typed.
class TSpinEdit : public QSpinBox
{
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

protected:
    QValidator::State validate(QString &Input, int &Pos) const override;
    int valueFromText(const QString &Text) const override;
};

// The status bar with fixed-width panels numbered from 0 at the left.
class TStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    struct TPanelDef {
        int Width;
        Qt::Alignment Alignment;
    };

    TStatusBar(const std::vector<TPanelDef> &Panels, QWidget *parent = nullptr);

    int PanelCount() const { return int(FPanels.size()); }
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString &Text);
    QLabel *Panel(int Index) const { return FPanels.at(Index); }

private:
    std::vector<QLabel *> FPanels;
};

// A flat picture button with a caption under its glyph. Its tooltip is its own Hint, so a
// button without a hint shows none even when bound to an action.
class TSpeedButton : public QToolButton
{
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    QString Hint;
    // Shows the action's caption and hint, follows its enabled state and runs it on a click.
    void Bind(QAction *Action);

protected:
    bool event(QEvent *Event) override;
};

// Hints are "short|long"; the short part is the tooltip.
QString ShortHint(const QString &Hint);
QString LongHint(const QString &Hint);

// Removes leading and trailing blanks and control characters (every character up to the
// blank); other whitespace, such as a no-break space, stays.
QString TrimBlanks(const QString &Text);
