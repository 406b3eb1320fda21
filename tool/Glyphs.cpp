/*
 * Draws the tool bar's pictures with QPainter from a table of drawing routines keyed by name, each
 * working on a 32 by 32 grid. ToolGlyph looks the name up in the table, which is built on first
 * use. It paints the routine into transparent pixmaps of 32 and 64 pixels by scaling the grid, and
 * gathers them into one icon. ShowGlyph paints that icon onto a white square and puts it in an
 * image control. Shared helpers draw a round-ended pen, an arrow, a framed landscape and a folder,
 * and several table entries combine them.
 */
#include "tool/Glyphs.h"

#include "platform/ui/Controls.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace {

// The colours the pictures share; a few entries set other colours in place.
const QColor Ink(0x33, 0x3d, 0x4a);
const QColor Blue(0x2f, 0x74, 0xc0);
const QColor LightBlue(0xbf, 0xdb, 0xf5);
const QColor Amber(0xf0, 0xb4, 0x3c);
const QColor Green(0x3c, 0x9a, 0x5a);
const QColor Red(0xd0, 0x44, 0x3c);
const QColor Paper(0xfa, 0xfa, 0xfa);

// Every glyph is drawn on a 32 by 32 grid.
using TDraw = std::function<void(QPainter &)>;

// A solid pen with round caps and joins, so short strokes and corners stay soft when scaled. Width
// is in grid units, so 1.6 becomes 3.2 pixels in the 64-pixel picture.
QPen InkPen(qreal Width = 1.6, const QColor &Color = Ink)
{
    return QPen(Color, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Draws the shaft, then two barbs of length 7 turned 2.6 radians either side of the shaft's
// direction, so they point back along it. For (5,16) to (26,16), Angle is 0, cos 2.6 is about
// -0.857 and sin 2.6 about 0.516, so the tips land near (20.0,19.6) and (20.0,12.4). The pen stays
// set afterwards.
void Arrow(QPainter &P, QPointF From, QPointF To, const QColor &Color, qreal Width = 3)
{
    P.setPen(InkPen(Width, Color));
    P.drawLine(From, To);
    const qreal Angle = std::atan2(To.y() - From.y(), To.x() - From.x());
    const qreal Head = 7;
    for (const qreal Side : {2.6, -2.6}) {
        const QPointF Tip(
            To.x() + Head * std::cos(Angle + Side), To.y() + Head * std::sin(Angle + Side));
        P.drawLine(To, Tip);
    }
}

// A framed landscape filling R, with the sky inset 2.5 on every side. The hill and sun are placed
// by fractions of the inset, so they follow R's size. It leaves the pen off and the brush amber,
// so a caller that draws lines afterwards must set its own pen, as close, resize and app do.
void Photo(QPainter &P, const QRectF &R)
{
    P.setPen(InkPen(1.4));
    P.setBrush(Paper);
    P.drawRect(R);
    const QRectF In = R.adjusted(2.5, 2.5, -2.5, -2.5);
    P.setPen(Qt::NoPen);
    P.setBrush(LightBlue);
    P.drawRect(In);
    // The hill runs from the sky's bottom-left corner through three points, set as fractions of
    // its width and height, to the bottom-right, and closes along the bottom edge.
    QPainterPath Hill;
    Hill.moveTo(In.bottomLeft());
    Hill.lineTo(In.left() + In.width() * 0.35, In.top() + In.height() * 0.45);
    Hill.lineTo(In.left() + In.width() * 0.6, In.top() + In.height() * 0.75);
    Hill.lineTo(In.left() + In.width() * 0.78, In.top() + In.height() * 0.55);
    Hill.lineTo(In.bottomRight());
    Hill.closeSubpath();
    P.setBrush(Green);
    P.drawPath(Hill);
    P.setBrush(Amber);
    // Both radii are a tenth of the inset's width, so the sun stays round even when R is not
    // square.
    P.drawEllipse(QPointF(In.right() - In.width() * 0.22, In.top() + In.height() * 0.28),
        In.width() * 0.1, In.width() * 0.1);
}

// The back, with its tab, is drawn first in a darker amber. The slanted front flap is then drawn
// over it, leaving the back's top edge and tab visible above.
void Folder(QPainter &P)
{
    P.setPen(InkPen(1.4));
    P.setBrush(Amber.darker(110));
    QPainterPath Back;
    Back.moveTo(3, 8);
    Back.lineTo(12, 8);
    Back.lineTo(14, 11);
    Back.lineTo(27, 11);
    Back.lineTo(27, 26);
    Back.lineTo(3, 26);
    Back.closeSubpath();
    P.drawPath(Back);
    P.setBrush(Amber);
    QPainterPath Front;
    Front.moveTo(3, 26);
    Front.lineTo(7, 15);
    Front.lineTo(30, 15);
    Front.lineTo(27, 26);
    Front.closeSubpath();
    P.drawPath(Front);
}

// Built on the first call and kept for the program's life; C++ makes this one-time initialisation
// thread-safe. Lookups are exact and case-sensitive, and open and folder share one drawing.
const std::map<QString, TDraw> &Glyphs()
{
    static const std::map<QString, TDraw> Table{
        {"open", [](QPainter &P) { Folder(P); }},
        {"folder", [](QPainter &P) { Folder(P); }},
        {"save",
            [](QPainter &P) {
                P.setPen(InkPen(1.4));
                P.setBrush(Blue);
                P.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
                P.setBrush(Paper);
                P.drawRect(QRectF(9, 4, 14, 9));
                P.setBrush(Ink);
                P.drawRect(QRectF(18, 6, 3, 5));
                P.setBrush(LightBlue);
                P.drawRect(QRectF(8, 17, 16, 11));
            }},
        {"close",
            [](QPainter &P) {
                Photo(P, QRectF(3, 5, 22, 18));
                P.setPen(Qt::NoPen);
                P.setBrush(Red);
                P.drawEllipse(QPointF(23, 23), 7, 7);
                P.setPen(InkPen(2.2, Qt::white));
                P.drawLine(QPointF(20, 20), QPointF(26, 26));
                P.drawLine(QPointF(26, 20), QPointF(20, 26));
            }},
        {"paste",
            [](QPainter &P) {
                P.setPen(InkPen(1.4));
                P.setBrush(QColor(0xb0, 0x7d, 0x4a));
                P.drawRoundedRect(QRectF(5, 5, 20, 24), 2, 2);
                P.setBrush(QColor(0x9a, 0xa4, 0xae));
                P.drawRoundedRect(QRectF(10, 2, 10, 6), 1.5, 1.5);
                Photo(P, QRectF(13, 13, 16, 14));
            }},
        {"capture",
            [](QPainter &P) {
                P.setPen(InkPen(1.4));
                P.setBrush(QColor(0x55, 0x5f, 0x6b));
                P.drawRoundedRect(QRectF(3, 9, 26, 18), 3, 3);
                P.drawRect(QRectF(10, 5, 10, 5));
                P.setBrush(LightBlue);
                P.drawEllipse(QPointF(16, 18), 6.5, 6.5);
                P.setBrush(Blue);
                P.drawEllipse(QPointF(16, 18), 3.5, 3.5);
                P.setPen(Qt::NoPen);
                P.setBrush(Amber);
                P.drawEllipse(QPointF(25, 13), 1.6, 1.6);
            }},
        {"undo",
            [](QPainter &P) {
                P.setPen(InkPen(3, Blue));
                P.setBrush(Qt::NoBrush);
                QPainterPath Curve;
                Curve.moveTo(7, 13);
                Curve.cubicTo(14, 5, 29, 8, 27, 19);
                Curve.cubicTo(26, 25, 19, 27, 14, 26);
                P.drawPath(Curve);
                P.setBrush(Blue);
                P.setPen(Qt::NoPen);
                P.drawPolygon(QPolygonF({QPointF(3, 6), QPointF(13, 16), QPointF(3, 17)}));
            }},
        {"batch",
            [](QPainter &P) {
                Photo(P, QRectF(11, 3, 18, 15));
                Photo(P, QRectF(7, 8, 18, 15));
                Photo(P, QRectF(3, 13, 18, 15));
            }},
        {"prev", [](QPainter &P) { Arrow(P, QPointF(27, 16), QPointF(6, 16), Blue, 4); }},
        {"next", [](QPainter &P) { Arrow(P, QPointF(5, 16), QPointF(26, 16), Blue, 4); }},
        {"resize",
            [](QPainter &P) {
                Photo(P, QRectF(3, 3, 26, 26));
                P.setPen(InkPen(1.2, Ink));
                P.setBrush(Qt::NoBrush);
                P.drawRect(QRectF(3, 14, 15, 15));
                Arrow(P, QPointF(27, 5), QPointF(17, 15), Red, 2.4);
            }},
        {"crop",
            [](QPainter &P) {
                P.setPen(InkPen(3.2, Ink));
                P.drawLine(QPointF(9, 2), QPointF(9, 23));
                P.drawLine(QPointF(9, 23), QPointF(30, 23));
                P.drawLine(QPointF(2, 9), QPointF(23, 9));
                P.drawLine(QPointF(23, 9), QPointF(23, 30));
                P.setPen(InkPen(1.2, Red));
                P.drawLine(QPointF(9, 23), QPointF(23, 9));
            }},
        {"rotate",
            [](QPainter &P) {
                P.setPen(InkPen(3, Green));
                P.setBrush(Qt::NoBrush);
                // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The
                // arc starts at 100 degrees and runs 290, leaving a 70-degree gap at the upper
                // right into which the arrowhead's tip points.
                P.drawArc(QRectF(5, 5, 22, 22), 100 * 16, 290 * 16);
                P.setPen(Qt::NoPen);
                P.setBrush(Green);
                P.drawPolygon(QPolygonF({QPointF(10, 1), QPointF(19, 6), QPointF(10, 11)}));
            }},
        {"text",
            [](QPainter &P) {
                // The family is requested by name; where it is not installed the font system
                // substitutes another, so the letter's shape may vary.
                QFont Font(QStringLiteral("DejaVu Serif"));
                Font.setPixelSize(26);
                Font.setBold(true);
                P.setFont(Font);
                P.setPen(Blue);
                P.drawText(QRectF(0, 0, 26, 30), Qt::AlignCenter, QStringLiteral("T"));
                P.setPen(InkPen(2.2, Red));
                P.drawLine(QPointF(24, 18), QPointF(24, 30));
                P.drawLine(QPointF(18, 24), QPointF(30, 24));
            }},
        {"help",
            [](QPainter &P) {
                P.setPen(Qt::NoPen);
                P.setBrush(Blue);
                P.drawEllipse(QRectF(3, 3, 26, 26));
                QFont Font(QStringLiteral("DejaVu Sans"));
                Font.setPixelSize(20);
                Font.setBold(true);
                P.setFont(Font);
                P.setPen(Qt::white);
                P.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
            }},
        {"settings",
            [](QPainter &P) {
                P.setPen(Qt::NoPen);
                P.setBrush(QColor(0x6b, 0x76, 0x82));
                // Each tooth is drawn pointing up from the centre, then the painter turns 45
                // degrees, so eight passes go once round. The hub and hole are then drawn at the
                // same origin. The transform is left changed, but ToolGlyph ends the painter right
                // after.
                P.translate(16, 16);
                for (int I = 0; I < 8; ++I) {
                    P.drawRect(QRectF(-2.6, -14, 5.2, 8));
                    P.rotate(45);
                }
                P.drawEllipse(QPointF(0, 0), 10, 10);
                P.setBrush(Paper);
                P.drawEllipse(QPointF(0, 0), 4, 4);
            }},
        {"app",
            [](QPainter &P) {
                P.setPen(Qt::NoPen);
                P.setBrush(Blue);
                P.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
                Photo(P, QRectF(6, 7, 20, 17));
                Arrow(P, QPointF(27, 5), QPointF(19, 13), Qt::white, 2.2);
            }},
    };
    return Table;
}

} // namespace

// An unknown name returns a null icon with no pixmaps. For a known name the grid is scaled by 1
// for 32 pixels and by 2 for 64, so the grid point (16,16) lands at (32,32) in the larger pixmap.
QIcon ToolGlyph(const QString &Name)
{
    const auto Found = Glyphs().find(Name);
    if (Found == Glyphs().end())
        return QIcon();
    QIcon Icon;
    for (const int Side : {32, 64}) {
        QPixmap Pixmap(Side, Side);
        Pixmap.fill(Qt::transparent);
        QPainter Painter(&Pixmap);
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.scale(Side / 32.0, Side / 32.0);
        Found->second(Painter);
        // The painter is ended before the pixmap goes into the icon, so the icon gets the finished
        // picture.
        Painter.end();
        Icon.addPixmap(Pixmap);
    }
    return Icon;
}

QFont ArialFont(int PixelSize, bool Bold)
{
    QFont Font;
    // The families are tried in order, so the second is used only where the first is not
    // installed.
    Font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    return Font;
}

// Image must not be null. The picture is RGB32 with no alpha, so it is filled white first and the
// icon's transparent parts show white. An unknown name paints nothing, leaving a plain white
// square.
void ShowGlyph(TImage *Image, const QString &Name, int Size)
{
    QImage Picture(Size, Size, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    QPainter Painter(&Picture);
    ToolGlyph(Name).paint(&Painter, Picture.rect());
    Painter.end();
    Image->SetGraphic(nullptr);
    Image->Bitmap().AssignImage(Picture);
    // Set after the bitmap is filled, so the control takes the picture's Size by Size pixels.
    Image->SetAutoSize(true);
}
