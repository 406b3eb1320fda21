#include "skin/dSkin.h"

#include "platform/ui/Dialogs.h"

#include <QFileInfo>

namespace {

// The file name and the password go into the connection string as they are. A value that would end
// the connection string's part early (a ';', a leading quote) is quoted instead, so that such a
// path still names its file; no other value changes.
QString ConnectionValue(const QString &Value)
{
    if (!Value.contains(QLatin1Char(';')) && !Value.startsWith(QLatin1Char('"'))
        && !Value.startsWith(QLatin1Char('\'')))
        return Value;
    QString Quoted = Value;
    Quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + Quoted + QLatin1Char('"');
}

} // namespace

TdmSkin::TdmSkin()
{
    conSkin.LoginPrompt = false;
    qryGetSkin.SQL = QStringLiteral("SELECT * FROM SKIN;");
}

void TdmSkin::SetSkinFile(const QString &FileName, const QString &Password)
{
    conSkin.Close();
    conSkin.ConnectionString.clear();
    // only a regular file can be the skin: a folder, FIFO or device counts as missing
    if (!FileName.isEmpty() && QFileInfo(FileName).isFile()) {
        QString Text = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")
            + ConnectionValue(FileName) + QStringLiteral(";Persist Security Info=False");
        if (!Password.isEmpty())
            Text += QStringLiteral(";Jet OLEDB:Database Password=") + ConnectionValue(Password);
        conSkin.ConnectionString = Text;
    } else {
        MessageDlg(FileName + QStringLiteral(" file not found."), TMsgDlgType::mtInformation, mbOK);
    }
}

bool TdmSkin::OpenSkin(const QString &FileName, const QString &Password)
{
    SetSkinFile(FileName, Password);
    try {
        qryGetSkin.Open();
        return true;
    } catch (...) {
        qryGetSkin.Close();
        return false;
    }
}

void TdmSkin::LoadBlobGraphic(TField &Field, TGraphic &Picture)
{
    // taking the size may fail (a closed query); that error belongs to the caller
    const QByteArray Data = Field.AsBytes();
    if (Data.isEmpty())
        return;
    // The picture classes load all or nothing, so a failed load leaves the old picture.
    try {
        Picture.LoadFromStream(Data);
    } catch (...) {}
}

void TdmSkin::CloseSkin()
{
    conSkin.Close();
}
