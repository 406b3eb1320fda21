// skinwriter: writes a skin file (table SKIN in a password-protected Jet 4 database) from a
// description of KEY=value lines.
//
//   skinwriter <description.txt> <output.skn> --password-file <file>
//
// Keys are the columns of table SKIN (SK_PROG, SK_VER, SK_YEAR, ...); a missing key leaves
// its column NULL, and SK_ID numbers itself when absent. A value that starts with "@" names
// a file, relative to the description, whose contents are the value (the bytes of a
// picture, or UTF-8 text). Lines starting with "#" and empty lines are ignored. The
// password is read from the first line of its file and never shown.
#include "tools/SkinWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringConverter>

#include <cstdio>
#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QString &Message)
{
    throw std::runtime_error(Message.toStdString());
}

QByteArray ReadFile(const QString &FileName)
{
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read %1: %2").arg(FileName, File.errorString()));
    return File.readAll();
}

QString DecodeUtf8(const QByteArray &Bytes, const QString &FileName)
{
    QStringDecoder Decoder(QStringDecoder::Utf8);
    QString Text = Decoder(Bytes);
    if (Decoder.hasError())
        Fail(QStringLiteral("%1 is not UTF-8 text").arg(FileName));
    if (Text.startsWith(QChar(0xFEFF)))
        Text.remove(0, 1);
    return Text;
}

QString ReadPassword(const QString &FileName)
{
    QString Text = DecodeUtf8(ReadFile(FileName), FileName);
    const qsizetype End = Text.indexOf(QLatin1Char('\n'));
    if (End >= 0)
        Text.truncate(End);
    if (Text.endsWith(QLatin1Char('\r')))
        Text.chop(1);
    return Text;
}

TJetValue ParseValue(const TJetColumn &Column, const QString &Value, const QDir &BaseDir)
{
    const bool FromFile = Value.startsWith(QLatin1Char('@'));
    const QString FileName = BaseDir.filePath(Value.mid(1));
    switch (Column.Type) {
    case TJetType::OleObject:
        if (!FromFile)
            Fail(QStringLiteral("%1 needs a file: %1=@name").arg(Column.Name));
        return QVariant(ReadFile(FileName));
    case TJetType::Text:
    case TJetType::Memo:
        return QVariant(FromFile ? DecodeUtf8(ReadFile(FileName), FileName) : Value);
    default: {
        bool Ok = false;
        const int n = Value.toInt(&Ok);
        if (!Ok)
            Fail(QStringLiteral("%1 needs a whole number, not \"%2\"").arg(Column.Name, Value));
        return QVariant(n);
    }
    }
}

TJetTable ReadDescription(const QString &FileName)
{
    TJetTable Skin = StandardSkinTable();
    std::vector<TJetValue> Row(Skin.Columns.size());
    const QDir BaseDir = QFileInfo(FileName).absoluteDir();
    const QStringList Lines = DecodeUtf8(ReadFile(FileName), FileName).split(QLatin1Char('\n'));
    QSet<QString> Seen;
    for (qsizetype n = 0; n < Lines.size(); ++n) {
        const QString Line = Lines[n].trimmed();
        if (Line.isEmpty() || Line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype Equals = Line.indexOf(QLatin1Char('='));
        const QString Where = QStringLiteral("%1:%2").arg(FileName).arg(n + 1);
        if (Equals <= 0)
            Fail(QStringLiteral("%1: expected KEY=value").arg(Where));
        const QString Key = Line.left(Equals).trimmed().toUpper();
        const QString Value = Line.mid(Equals + 1).trimmed();
        if (Seen.contains(Key))
            Fail(QStringLiteral("%1: %2 given twice").arg(Where, Key));
        Seen.insert(Key);
        size_t i = 0;
        while (i < Skin.Columns.size() && Skin.Columns[i].Name != Key)
            ++i;
        if (i == Skin.Columns.size())
            Fail(QStringLiteral("%1: table SKIN has no column %2").arg(Where, Key));
        Row[i] = ParseValue(Skin.Columns[i], Value, BaseDir);
    }
    Skin.Rows.push_back(Row);
    return Skin;
}

int Usage()
{
    std::fputs("usage: skinwriter <description.txt> <output.skn> --password-file <file>\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments();
    QStringList Files;
    QString PasswordFile;
    for (qsizetype i = 1; i < Args.size(); ++i) {
        if (Args[i] == QLatin1String("--password-file") && i + 1 < Args.size())
            PasswordFile = Args[++i];
        else if (Args[i].startsWith(QLatin1String("-")))
            return Usage();
        else
            Files << Args[i];
    }
    if (Files.size() != 2 || PasswordFile.isEmpty())
        return Usage();
    try {
        const TJetTable Skin = ReadDescription(Files[0]);
        WriteJetDatabase(Files[1], ReadPassword(PasswordFile), {Skin});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "skinwriter: %s\n", e.what());
        return 1;
    }
    return 0;
}
