/*
 * Holds the tool's settings window, its font dialog and a read-only edit that draws a face in its
 * own font, and reads and writes the settings file through TIniFile. TfrmSettings is built in the
 * order CreateControls, ConnectHandlers, FormCreate. FormCreate names a settings file too large to
 * read and then calls LoadSettings, which fills FSettings and FFontName from the MAIN and FOOTER
 * sections and pushes them into the controls through ShowSettings. Each edit handler updates
 * FSettings and sets FChanged, and OK calls SaveSettings only while FChanged is set. The font
 * button opens a TFontChooser seeded from FSettings; on accept its size goes to FooterSize, while
 * FooterFont.Size becomes a fixed display size.
 */
#include "tool/fSettings.h"

#include "platform/system/Files.h"
#include "platform/system/IniFiles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"
#include "tool/Application.h"
#include "tool/BrwsFldr.h"
#include "tool/Glyphs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// Global pointer to the settings window, null until it is assigned; the main window's
// btnSettingsClick dereferences it without a check.
TfrmSettings *frmSettings = nullptr;

namespace {

// LoadSettings and SaveSettings both use these section names, so a value that is written is found
// again at the next load.
const QString SecMain = QStringLiteral("MAIN");
const QString SecFooter = QStringLiteral("FOOTER");
// LoadSettings clamps the stored quality to MinQuality..MaxQuality, the same range the slider gets
// in CreateControls, so a stored 150 loads as 100 and a stored 0 loads as 1.
constexpr int DefaultQuality = 80;
constexpr int MinQuality = 1;
constexpr int MaxQuality = 100;
constexpr TColor DefaultColor = 16777215; // white
// Used as the footer size in points when the file has no FSize key, and as the size box's starting
// value.
constexpr int DefaultSize = 12;
// btnFontClick stores this in FooterFont.Size, so edtFont draws the chosen face at 10 points
// whatever FooterSize holds; for example a 36-point footer still shows its name at 10.
constexpr int ChosenFontDisplaySize = 10; // points, once a font has been chosen

// A function-local static holds the override: it is built on first use and lives until exit.
// SetSettingsFileName writes it and SettingsFileName reads it.
QString &SettingsFileSetting()
{
    static QString FileName;
    return FileName;
}

// The basic colours of the Windows font dialog, as 0x00BBGGRR.
const struct {
    const char *Name;
    TColor Color;
} BasicColors[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
};

// Builds a solid 16x12 swatch in Color; every entry of the font dialog's colour list uses one as
// its icon, a custom entry included.
QIcon ColorIcon(TColor Color)
{
    QPixmap Swatch(16, 12);
    Swatch.fill(ColorToQColor(Color));
    return QIcon(Swatch);
}

} // namespace

// Returns the override while one is set; otherwise returns the executable's path with its
// extension changed to .ini.
QString SettingsFileName()
{
    if (!SettingsFileSetting().isEmpty())
        return SettingsFileSetting();
    return ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".ini"));
}

void SetSettingsFileName(const QString &FileName)
{
    SettingsFileSetting() = FileName;
}

TFontEdit::TFontEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // Read-only, so the face changes only through SetFont. SetFont is called with the
    // default-built FFont so that the silver background and text colour are in place from the
    // start.
    setReadOnly(true);
    SetFont(FFont);
}

// Stores Value and draws with it: face, size and style come through ToQFont, the colour through
// the Text palette role, on a silver base. The line's text is left as it is.
void TFontEdit::SetFont(const TFont &Value)
{
    FFont = Value;
    setFont(FFont.ToQFont());
    QPalette Colors = palette();
    Colors.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0)); // silver
    Colors.setColor(QPalette::Text, ColorToQColor(FFont.Color));
    setPalette(Colors);
}

TFontChooser::TFontChooser(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
}

void TFontChooser::CreateControls()
{
    setWindowTitle(QStringLiteral("Font"));
    cbxName = new QFontComboBox(this);
    edtSize = new QSpinBox(this);
    // Point sizes run from 1 to 1638, and QSpinBox clamps any size that SetFont passes outside
    // that range.
    edtSize->setRange(1, 1638);
    chbBold = new QCheckBox(QStringLiteral("&Bold"), this);
    chbItalic = new QCheckBox(QStringLiteral("&Italic"), this);
    chbStrikeOut = new QCheckBox(QStringLiteral("Stri&keout"), this);
    chbUnderline = new QCheckBox(QStringLiteral("&Underline"), this);
    cbxColor = new QComboBox(this);
    // Each basic colour carries its TColor as item data, so that SetColor's findData can match it
    // and Font() can read it back.
    for (const auto &Basic : BasicColors)
        cbxColor->addItem(ColorIcon(Basic.Color), QString::fromLatin1(Basic.Name), Basic.Color);
    lblSample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    lblSample->setAlignment(Qt::AlignCenter);
    lblSample->setMinimumSize(200, 60);
    lblSample->setFrameShape(QFrame::StyledPanel);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    // Makes a caption whose mnemonic moves focus to Buddy, so Alt+F, Alt+S and Alt+C jump to the
    // face, size and colour controls.
    const auto Caption = [this](const char *Text, QWidget *Buddy) {
        auto *Label = new QLabel(QString::fromLatin1(Text), this);
        Label->setBuddy(Buddy);
        return Label;
    };
    auto *Grid = new QGridLayout;
    Grid->addWidget(Caption("&Font:", cbxName), 0, 0);
    Grid->addWidget(cbxName, 0, 1);
    Grid->addWidget(Caption("&Size:", edtSize), 1, 0);
    Grid->addWidget(edtSize, 1, 1);
    auto *Style = new QHBoxLayout;
    Style->addWidget(chbBold);
    Style->addWidget(chbItalic);
    Grid->addWidget(new QLabel(QStringLiteral("Font style:"), this), 2, 0);
    Grid->addLayout(Style, 2, 1);
    auto *Effects = new QGroupBox(QStringLiteral("Effects"), this);
    auto *EffectsLayout = new QGridLayout(Effects);
    EffectsLayout->addWidget(chbStrikeOut, 0, 0);
    EffectsLayout->addWidget(chbUnderline, 1, 0);
    EffectsLayout->addWidget(Caption("&Color:", cbxColor), 2, 0);
    EffectsLayout->addWidget(cbxColor, 3, 0);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    auto *Layout = new QVBoxLayout(this);
    Layout->addLayout(Grid);
    Layout->addWidget(Effects);
    Layout->addWidget(lblSample);
    Layout->addLayout(Buttons);
}

// Every control that affects the font redraws the sample, so lblSample keeps showing what Font()
// would return.
void TFontChooser::ConnectHandlers()
{
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbxName, &QFontComboBox::currentFontChanged, this, &TFontChooser::UpdateSample);
    connect(edtSize, &QSpinBox::valueChanged, this, &TFontChooser::UpdateSample);
    for (QCheckBox *Box : {chbBold, chbItalic, chbUnderline, chbStrikeOut})
        connect(Box, &QCheckBox::toggled, this, &TFontChooser::UpdateSample);
    connect(cbxColor, &QComboBox::currentIndexChanged, this, &TFontChooser::UpdateSample);
}

// Reads the font back from the controls. The face comes from the combo's text, so an edited name,
// or one the system lacks, survives.
TFont TFontChooser::Font() const
{
    TFont Result;
    Result.Name = cbxName->currentText();
    Result.Size = edtSize->value();
    // The colour is the TColor stored as item data of the selected entry, a Custom entry included.
    Result.Color = cbxColor->currentData().toInt();
    // Each checked box adds its flag; for example, Bold and Underline checked give fsBold |
    // fsUnderline.
    Result.Style = (chbBold->isChecked() ? fsBold : 0) | (chbItalic->isChecked() ? fsItalic : 0)
        | (chbUnderline->isChecked() ? fsUnderline : 0)
        | (chbStrikeOut->isChecked() ? fsStrikeOut : 0);
    return Result;
}

void TFontChooser::SetFont(const TFont &Value)
{
    // Every setter in this method fires its control's change signal, so the sample is redrawn as
    // the controls are filled.
    cbxName->setCurrentFont(QFont(Value.Name));
    // a face the system lacks keeps its name, so confirming the dialog does not change it
    cbxName->setEditText(Value.Name);
    edtSize->setValue(Value.Size);
    chbBold->setChecked(Value.Style & fsBold);
    chbItalic->setChecked(Value.Style & fsItalic);
    chbUnderline->setChecked(Value.Style & fsUnderline);
    chbStrikeOut->setChecked(Value.Style & fsStrikeOut);
    SetColor(Value.Color);
}

void TFontChooser::SetColor(TColor Color)
{
    // If the colour is already in the list, from the basic table or from an earlier call, that
    // entry is selected and no new one is added.
    int Index = cbxColor->findData(Color);
    if (Index < 0) {
        cbxColor->addItem(ColorIcon(Color), QStringLiteral("Custom"), Color);
        Index = cbxColor->count() - 1;
    }
    cbxColor->setCurrentIndex(Index);
}

// Applies Font() to the sample: face, size and style through its QFont, and the colour through the
// WindowText role.
void TFontChooser::UpdateSample()
{
    const TFont Chosen = Font();
    lblSample->setFont(Chosen.ToQFont());
    QPalette Colors = lblSample->palette();
    Colors.setColor(QPalette::WindowText, ColorToQColor(Chosen.Color));
    lblSample->setPalette(Colors);
}

// FormCreate runs last because LoadSettings writes into the controls that CreateControls builds.
// The handlers connected just before it fire during that load, which is why LoadSettings clears
// FChanged afterwards.
TfrmSettings::TfrmSettings(QWidget *parent)
    : QDialog(parent)
{
    CreateControls();
    ConnectHandlers();
    FormCreate();
}

// Builds the white dialog: a quality slider with its number label, a read-only source path with a
// folder button, the footer group with font and size, and OK and Cancel.
void TfrmSettings::CreateControls()
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette White = palette();
    White.setColor(QPalette::Window, Qt::white);
    setPalette(White);

    grb = new QGroupBox(this);
    lblQty1 = new QLabel(QStringLiteral("JPEG Quality = "), grb);
    // This starting text matches DefaultQuality; afterwards ShowSettings and barQtyChange keep it
    // in step with the slider.
    lblQty2 = new QLabel(QStringLiteral("80"), grb);
    barQty = new QSlider(Qt::Horizontal, grb);
    barQty->setRange(MinQuality, MaxQuality);
    barQty->setSingleStep(1);
    barQty->setPageStep(10);
    barQty->setTickInterval(10);
    barQty->setTickPosition(QSlider::TicksBelow);
    barQty->setValue(DefaultQuality);
    lblPath = new QLabel(QStringLiteral("Source Path:"), grb);
    edtPath = new QLineEdit(grb);
    // Read-only, so the path changes only through btnPathClick's folder dialog.
    edtPath->setReadOnly(true);
    // the folder and font buttons are flat speed buttons: clicked, never reached with Tab
    btnPath = new TSpeedButton(grb);
    btnPath->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnPath->setIcon(ToolGlyph(QStringLiteral("folder")));

    grbFooter = new QGroupBox(QStringLiteral(" Footer "), grb);
    lblFont = new QLabel(QStringLiteral("Font:"), grbFooter);
    edtFont = new TFontEdit(grbFooter);
    btnFont = new TSpeedButton(grbFooter);
    btnFont->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnFont->setText(QStringLiteral("A"));
    QFont Letter = btnFont->font();
    Letter.setBold(true);
    btnFont->setFont(Letter);
    lblSize = new QLabel(QStringLiteral("Size:"), grbFooter);
    edtSize = new TSpinEdit(grbFooter);
    edtSize->setValue(DefaultSize);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    // The folder dialog is created once and kept; btnPathClick seeds it with the current path each
    // time it opens.
    dlgPath = new TBrowseForFolder(this);
    dlgPath->NewDialogStyle = true;
    dlgPath->EditBox = false;

    auto *Quality = new QHBoxLayout;
    Quality->addWidget(lblQty1);
    Quality->addWidget(lblQty2);
    Quality->addStretch();
    auto *Path = new QHBoxLayout;
    Path->addWidget(edtPath, 1);
    Path->addWidget(btnPath);
    auto *Footer = new QGridLayout(grbFooter);
    Footer->addWidget(lblFont, 0, 0);
    Footer->addWidget(edtFont, 0, 1);
    Footer->addWidget(btnFont, 0, 2);
    Footer->addWidget(lblSize, 1, 0);
    Footer->addWidget(edtSize, 1, 1);
    auto *Group = new QVBoxLayout(grb);
    Group->addLayout(Quality);
    Group->addWidget(barQty);
    Group->addWidget(lblPath);
    Group->addLayout(Path);
    Group->addWidget(grbFooter);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOK);
    Buttons->addWidget(btnCancel);
    auto *Layout = new QVBoxLayout(this);
    Layout->addWidget(grb);
    Layout->addLayout(Buttons);
    // SetFixedSize gives the dialog the size its layout asks for and keeps the user from resizing
    // it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
    grb->setMinimumWidth(300);
}

void TfrmSettings::ConnectHandlers()
{
    connect(barQty, &QSlider::valueChanged, this, &TfrmSettings::barQtyChange);
    // Connected to textChanged, so edtSizeChange runs for every change of the shown text. Setting
    // the value the box already shows leaves the text, and so FChanged, as they are.
    connect(edtSize, &QSpinBox::textChanged, this, &TfrmSettings::edtSizeChange);
    connect(btnPath, &QToolButton::clicked, this, &TfrmSettings::btnPathClick);
    connect(btnFont, &QToolButton::clicked, this, &TfrmSettings::btnFontClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::btnOKClick);
    // Cancel goes through the overridden reject, which closes with mrCancel and leaves the edited
    // values in FSettings.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::reject);
}

// Centres the dialog on the main window each time it is shown, once the base class has handled the
// show.
void TfrmSettings::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    CenterOnMainForm(this);
}

// Only bold, italic and underline are kept in the file. For "110" this gives bold and italic. A
// shorter string sets only the flags it has characters for, and any character other than '1' means
// off.
TFontStyles TfrmSettings::DecodeFontStyle(const QString &Style)
{
    TFontStyles Result = 0;
    if (Style.size() > 0 && Style[0] == u'1')
        Result |= fsBold;
    if (Style.size() > 1 && Style[1] == u'1')
        Result |= fsItalic;
    if (Style.size() > 2 && Style[2] == u'1')
        Result |= fsUnderline;
    return Result;
}

// The reverse of DecodeFontStyle, always three characters long: fsBold | fsUnderline gives "101",
// and fsStrikeOut is not written.
QString TfrmSettings::EncodeFontStyle(TFontStyles Style)
{
    QString Result = QStringLiteral("000");
    if (Style & fsBold)
        Result[0] = u'1';
    if (Style & fsItalic)
        Result[1] = u'1';
    if (Style & fsUnderline)
        Result[2] = u'1';
    return Result;
}

void TfrmSettings::LoadSettings()
{
    // Every key is read with a default, so a missing file or key gives quality 80, an empty path,
    // Tahoma, white, size 12 and style "000".
    const TIniFile Ini(SettingsFileName());
    // the quality keeps to the bar's range
    FSettings.Quality =
        std::clamp(Ini.ReadInteger(SecMain, QStringLiteral("Quality"), DefaultQuality), MinQuality,
            MaxQuality);
    FSettings.SPath = Ini.ReadString(SecMain, QStringLiteral("SPath"), QString());
    // The face name is kept in FFontName as well, because SetFooterFont may later replace
    // FooterFont without changing the name that is shown and saved.
    FFontName = Ini.ReadString(SecFooter, QStringLiteral("FName"), QStringLiteral("Tahoma"));
    FSettings.FooterFont.Name = FFontName;
    FSettings.FooterFont.Color = Ini.ReadInteger(SecFooter, QStringLiteral("FColor"), DefaultColor);
    FSettings.FooterSize = Ini.ReadInteger(SecFooter, QStringLiteral("FSize"), DefaultSize);
    QString Style = Ini.ReadString(SecFooter, QStringLiteral("FStyle"), QStringLiteral("000"));
    // A style shorter than three characters is discarded as a whole, so "1" loads as plain rather
    // than bold; one longer than three is cut to its first three by left(3).
    if (Style.size() < 3)
        Style = QStringLiteral("000");
    FSettings.FooterFont.Style = DecodeFontStyle(Style.left(3));
    // ShowSettings fires the change handlers, which set FChanged; clearing it afterwards counts a
    // fresh load as unedited.
    ShowSettings();
    FChanged = false;
}

void TfrmSettings::SaveSettings()
{
    // The file name is compared at each save, so once SetSettingsFileName points to another file,
    // saving goes ahead.
    if (!FUnreadFile.isEmpty() && SettingsFileName() == FUnreadFile)
        return; // named at start-up as too large to read, and left alone
    TIniFile Ini(SettingsFileName());
    Ini.WriteInteger(SecMain, QStringLiteral("Quality"), FSettings.Quality);
    Ini.WriteString(SecMain, QStringLiteral("SPath"), FSettings.SPath);
    // The face comes from FFontName, while the colour and style come from FooterFont, so a font
    // set through SetFooterFont contributes its colour and style but not its name.
    Ini.WriteString(SecFooter, QStringLiteral("FName"), FFontName);
    Ini.WriteInteger(SecFooter, QStringLiteral("FColor"), FSettings.FooterFont.Color);
    Ini.WriteInteger(SecFooter, QStringLiteral("FSize"), FSettings.FooterSize);
    Ini.WriteString(
        SecFooter, QStringLiteral("FStyle"), EncodeFontStyle(FSettings.FooterFont.Style));
    FChanged = false;
}

void TfrmSettings::ShowSettings()
{
    // setValue fires barQtyChange only when the value differs; the explicit setText keeps the
    // label right when it does not.
    barQty->setValue(FSettings.Quality);
    lblQty2->setText(QString::number(FSettings.Quality));
    edtPath->setText(FSettings.SPath);
    // The text is FFontName and the drawing font is FooterFont, which may name different faces
    // after SetFooterFont.
    edtFont->setText(FFontName);
    edtFont->SetFont(FSettings.FooterFont);
    edtSize->setValue(FSettings.FooterSize);
}

// A settings file too large to read is named once; the tool runs with its defaults and never
// writes over it, which would lose whatever it holds.
void TfrmSettings::FormCreate()
{
    const TIniFile Ini(SettingsFileName());
    if (Ini.TooLarge()) {
        // The window goes on with LoadSettings after the message; SaveSettings compares against
        // this name to skip the file.
        FUnreadFile = Ini.FileName();
        MessageDlg(QStringLiteral("Cannot read file \"%1\". %2")
                       .arg(FUnreadFile, SysErrorMessage(GetLastError())),
            TMsgDlgType::mtError, mbOK);
    }
    LoadSettings();
}

// Returns by value, so a caller holds the settings as they were at the time of the call.
TToolSettings TfrmSettings::Values() const
{
    return FSettings;
}

void TfrmSettings::SetFooterFont(const TFont &Font)
{
    FSettings.FooterFont = Font;
    edtFont->SetFont(Font);
}

void TfrmSettings::SetFooterSize(int Size)
{
    // through the control, whose change marks the settings edited when the text changes
    edtSize->setValue(Size);
}

void TfrmSettings::barQtyChange()
{
    // Reached for every slider change: mouse drags, keyboard steps of 1, page steps of 10, and the
    // setValue in ShowSettings.
    FSettings.Quality = barQty->value();
    lblQty2->setText(QString::number(FSettings.Quality));
    FChanged = true;
}

void TfrmSettings::edtSizeChange()
{
    // The value is read back from the spin box rather than parsed from the changed text.
    FSettings.FooterSize = edtSize->value();
    FChanged = true;
}

void TfrmSettings::btnPathClick()
{
    // The folder dialog opens on the stored path. Cancel changes nothing; OK stores and shows the
    // chosen folder and marks an edit, even when the same folder is chosen again.
    dlgPath->Path = FSettings.SPath;
    if (!dlgPath->Execute())
        return;
    FSettings.SPath = dlgPath->Path;
    edtPath->setText(FSettings.SPath);
    FChanged = true;
}

void TfrmSettings::btnFontClick()
{
    TFontChooser dlgFont(this);
    TFont Start = FSettings.FooterFont;
    // The dialog opens at FooterSize, because FooterFont.Size holds only the display size: a
    // 24-point footer shown at 10 opens at 24.
    Start.Size = FSettings.FooterSize;
    dlgFont.SetFont(Start);
    if (dlgFont.exec() != QDialog::Accepted)
        return;
    const TFont Chosen = dlgFont.Font();
    FFontName = Chosen.Name;
    FSettings.FooterFont = Chosen;
    // The chosen size moves to FooterSize and the edit's font goes back to 10 points: choosing 36
    // gives FooterSize 36 and a 10-point name in edtFont.
    FSettings.FooterFont.Size = ChosenFontDisplaySize;
    FSettings.FooterSize = Chosen.Size;
    // ShowSettings also sets edtSize, whose handler marks the change as well when the size text
    // differs.
    ShowSettings();
    FChanged = true;
}

// The window closes with OK also when the file cannot be written; the values stay in effect.
void TfrmSettings::btnOKClick()
{
    if (FChanged) {
        try {
            // SaveSettings clears FChanged only after its last write, so when it throws, the error
            // is shown and the flag stays set.
            SaveSettings();
        } catch (const std::exception &E) {
            MessageDlg(QString::fromUtf8(E.what()), TMsgDlgType::mtError, mbOK);
        }
    }
    done(mrOk);
}

void TfrmSettings::reject()
{
    // Also reached by Escape and the close box, which QDialog routes to reject.
    done(mrCancel);
}
