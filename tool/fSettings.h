#pragma once

#include "platform/graphics/Graphics.h"

#include <QDialog>
#include <QLineEdit>
#include <QString>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;
class TBrowseForFolder;

// An edit that shows a font: its text is a face name and it is drawn in its font, which
// keeps colour and style besides face and size. The text and the font are set apart, so
// the font may change while the text still shows another face.
class TFontEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFontEdit(QWidget *parent = nullptr);

    const TFont &Font() const { return FFont; }
    void SetFont(const TFont &Value);

private:
    TFont FFont;
};

// The font dialog: face, style, size in points and the effects colour, underline and
// strike-out. The colours offered are the sixteen basic ones, plus the starting colour when
// it is none of them.
class TFontChooser : public QDialog
{
    Q_OBJECT

public:
    explicit TFontChooser(QWidget *parent = nullptr);

    QFontComboBox *cbxName = nullptr;
    QSpinBox *edtSize = nullptr;
    QCheckBox *chbBold = nullptr;
    QCheckBox *chbItalic = nullptr;
    QCheckBox *chbUnderline = nullptr;
    QCheckBox *chbStrikeOut = nullptr;
    QComboBox *cbxColor = nullptr;
    QLabel *lblSample = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    TFont Font() const;
    void SetFont(const TFont &Value);
    // Selects Color in the list, adding it when it is not one of the basic colours.
    void SetColor(TColor Color);

private:
    void CreateControls();
    void ConnectHandlers();
    void UpdateSample();
};

// The settings file: the program's own path with ".ini" appended, unless set otherwise.
QString SettingsFileName();
// Tests use a file of their own; an empty FileName goes back to the program's.
void SetSettingsFileName(const QString &FileName);

// The settings that other windows read: the JPEG quality, the batch source folder and the
// footer font, whose size in points is FooterSize (FooterFont.Size is only the size the
// window shows the font name at).
struct TToolSettings {
    int Quality = 80;
    QString SPath;
    TFont FooterFont;
    int FooterSize = 12;
};

// The tool's settings window. It keeps the settings in one value while the program runs:
// its controls show and edit that value, other windows read it through Values() when they
// need it, and the text dialog writes the footer font and size. It reads the settings file
// when it is created; OK writes it when something was changed, Cancel writes nothing and
// keeps the edited values. A settings file too large to read is named in a message when the
// window is created; the window then starts from the defaults and never writes that file.
class TfrmSettings : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSettings(QWidget *parent = nullptr);

    QGroupBox *grb = nullptr;
    QLabel *lblQty1 = nullptr;
    QLabel *lblQty2 = nullptr;
    QSlider *barQty = nullptr;
    QLabel *lblPath = nullptr;
    QLineEdit *edtPath = nullptr;
    QToolButton *btnPath = nullptr;
    QGroupBox *grbFooter = nullptr;
    QLabel *lblFont = nullptr;
    TFontEdit *edtFont = nullptr;
    QToolButton *btnFont = nullptr;
    QLabel *lblSize = nullptr;
    QSpinBox *edtSize = nullptr; // any whole number; a text that is none counts as 0
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TBrowseForFolder *dlgPath = nullptr;

    // The settings in effect, as edited in this window or written by the text dialog.
    TToolSettings Values() const;
    // The text dialog's chosen font; neither the font name shown nor the changed flag changes.
    void SetFooterFont(const TFont &Font);
    // The footer size as if typed: marks the settings changed when it differs.
    void SetFooterSize(int Size);

    // Edited since the file was last read or written.
    bool Changed() const { return FChanged; }

    void LoadSettings();
    // Throws EIniFileException when the file cannot be written; the keys before the refused
    // one are written, and the window stays marked as changed. Writes nothing to a file that
    // was too large to read when the window was created.
    void SaveSettings();
    // Bold, italic and underline from the first three characters, each on when it is "1".
    static TFontStyles DecodeFontStyle(const QString &Style);
    static QString EncodeFontStyle(TFontStyles Style);

    void FormCreate();
    void barQtyChange();
    void edtSizeChange();
    void btnPathClick();
    void btnFontClick();
    void btnOKClick();

    void reject() override; // Cancel and the close box give the modal result Cancel (2)

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // Puts FSettings and FFontName into the controls.
    void ShowSettings();

    TToolSettings FSettings;
    QString FFontName; // the face name shown and stored, which the text dialog leaves alone
    bool FChanged = false;
    QString FUnreadFile; // the settings file too large to read, left alone
};

extern TfrmSettings *frmSettings;
