/*
 * Reads and edits INI text (bracketed section headers and key=value lines) and keeps every line it
 * does not change byte for byte, line end included. Both classes turn bytes into TIniLine records
 * through ParseLines and Classify, find sections and keys by name without regard to case (the
 * first match wins), and turn the records back into bytes with JoinLines. TIniFile keeps no
 * content: each read and each write rereads the whole file through the Files routines, and each
 * write replaces the whole file, raising EIniFileException when it cannot. TMemIniFile parses the
 * bytes it is given once into one block per section with hash indexes, edits those blocks in
 * memory and gives the bytes back through Data.
 */
#include "platform/system/IniFiles.h"

#include <QHash>

#include <cstdint>
#include <vector>

namespace {

// One line of the file as read, with its own line end, so unchanged lines go back as they came.
struct TIniLine {
    // Other covers blank lines, comments, lines without "=" and every line before the first
    // section header.
    enum TKind { Other, Section, Key };

    // The line without its line end, and without the "\r" of a "\r\n".
    QByteArray Text;
    // The bytes that ended the line in the file, empty for a last line without "\n"; JoinLines
    // writes them back unchanged.
    QByteArray Eol;
    TKind Kind = Other;
    QString Name;  // section or key name, blanks trimmed
    QString Value; // key lines only
};

using TIniLines = std::vector<TIniLine>;

// Names match without regard to case, so "[Main]" and "[main]" name one section.
bool SameName(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Strips only spaces and tabs, from both ends; an all-blank line gives an empty array.
QByteArray TrimBlanks(const QByteArray &Text)
{
    qsizetype Start = 0;
    qsizetype End = Text.size();
    while (Start < End && (Text[Start] == ' ' || Text[Start] == '\t'))
        ++Start;
    while (End > Start && (Text[End - 1] == ' ' || Text[End - 1] == '\t'))
        --End;
    return Text.mid(Start, End - Start);
}

// Any line that starts with "[" after blanks is a header, inside a section or not: "[Main] x"
// names "Main". A key line counts only after a header and when it does not start with ";", and it
// is split at its first "=", so "a = b=c" gives name "a" and value "b=c".
void Classify(TIniLine &Line, bool InSection)
{
    const QByteArray Trimmed = TrimBlanks(Line.Text);
    if (Trimmed.startsWith('[')) {
        qsizetype Close = Trimmed.indexOf(']');
        // Without "]" the name runs to the end of the line, so "[Main" names "Main".
        if (Close < 0)
            Close = Trimmed.size();
        Line.Kind = TIniLine::Section;
        Line.Name = QString::fromUtf8(TrimBlanks(Trimmed.mid(1, Close - 1)));
        return;
    }
    const qsizetype Equals = Trimmed.indexOf('=');
    // Lines before the first header, comments and lines without "=" keep the defaults and stay
    // Other.
    if (!InSection || Trimmed.startsWith(';') || Equals < 0)
        return;
    Line.Kind = TIniLine::Key;
    Line.Name = QString::fromUtf8(TrimBlanks(Trimmed.left(Equals)));
    Line.Value = QString::fromUtf8(TrimBlanks(Trimmed.mid(Equals + 1)));
}

// Splits at each "\n" and moves a "\r" before it into Eol, so JoinLines gives the same bytes back.
// "[a]\r\nk=1" gives "[a]" with Eol "\r\n" and "k=1" with none; a final "\n" adds no empty last
// line, and empty data gives no lines.
TIniLines ParseLines(const QByteArray &Data)
{
    TIniLines Lines;
    bool InSection = false;
    qsizetype Pos = 0;
    while (Pos < Data.size()) {
        qsizetype Next = Data.indexOf('\n', Pos);
        TIniLine Line;
        if (Next < 0) {
            Line.Text = Data.mid(Pos);
            Pos = Data.size();
        } else {
            Line.Text = Data.mid(Pos, Next - Pos);
            Line.Eol = "\n";
            Pos = Next + 1;
        }
        if (Line.Text.endsWith('\r')) {
            Line.Text.chop(1);
            Line.Eol.prepend('\r');
        }
        Classify(Line, InSection);
        // InSection stays true from the first header on, so every later line with "=" may be a
        // key.
        if (Line.Kind == TIniLine::Section)
            InSection = true;
        Lines.push_back(std::move(Line));
    }
    return Lines;
}

// The line end that new lines take: the one the file already uses.
QByteArray FileEol(const TIniLines &Lines)
{
    for (const TIniLine &Line : Lines)
        if (!Line.Eol.isEmpty())
            return Line.Eol;
    // A file with no line end at all, empty or one unterminated line, gets "\n".
    return "\n";
}

// Index of the first section called Section, or -1.
// Ends the lines so that a new section can follow: the last line closed, and a blank line
// after any last line that is not blank.
void EndBeforeNewSection(TIniLines &Lines, const QByteArray &Eol)
{
    // Ends the last line first, so that a header added next does not run on from it.
    if (!Lines.empty() && Lines.back().Eol.isEmpty())
        Lines.back().Eol = Eol;
    // An empty file gets no blank line, so a new file starts with its header.
    if (!Lines.empty() && !TrimBlanks(Lines.back().Text).isEmpty()) {
        TIniLine Blank;
        Blank.Eol = Eol;
        Lines.push_back(Blank);
    }
}

// The index of the first header named Section (compared without case), or -1; callers pass trimmed
// names.
qsizetype FindSection(const TIniLines &Lines, const QString &Section)
{
    for (std::size_t I = 0; I < Lines.size(); ++I)
        if (Lines[I].Kind == TIniLine::Section && SameName(Lines[I].Name, Section))
            return qsizetype(I);
    return -1;
}

// One past the last line that belongs to the section opened at Header.
qsizetype SectionEnd(const TIniLines &Lines, qsizetype Header)
{
    qsizetype I = Header + 1;
    // A section runs to the next header of any name, or to the end of the lines.
    while (I < qsizetype(Lines.size()) && Lines[I].Kind != TIniLine::Section)
        ++I;
    return I;
}

// The key lines of the first section called Section, in file order.
TIniLines SectionKeys(const TIniLines &Lines, const QString &Section)
{
    TIniLines Keys;
    // Only the first section of that name is read; keys under a later header of the same name are
    // left out.
    const qsizetype Header = FindSection(Lines, Section.trimmed());
    if (Header < 0)
        return Keys;
    const qsizetype End = SectionEnd(Lines, Header);
    for (qsizetype I = Header + 1; I < End; ++I)
        if (Lines[I].Kind == TIniLine::Key)
            Keys.push_back(Lines[I]);
    return Keys;
}

qsizetype FindKey(const TIniLines &Lines, const QString &Section, const QString &Ident)
{
    // A key that appears only under a later duplicate header of the section is not found.
    const qsizetype Header = FindSection(Lines, Section);
    if (Header < 0)
        return -1;
    const qsizetype End = SectionEnd(Lines, Header);
    for (qsizetype I = Header + 1; I < End; ++I)
        if (Lines[I].Kind == TIniLine::Key && SameName(Lines[I].Name, Ident))
            return I;
    return -1;
}

[[noreturn]] void RaiseWriteError(const QString &FileName)
{
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName).toStdString());
}

// The lines that a write changes: a file too large to be read is never replaced by them.
TIniLines LinesToChange(const std::optional<QByteArray> &Data, const QString &FileName)
{
    // Data is missing only when ReadData found the file too large or memory short; raising here
    // keeps a write from replacing that file with the few lines it would hold.
    if (!Data)
        RaiseWriteError(FileName);
    return ParseLines(*Data);
}

QByteArray JoinLines(const TIniLines &Lines)
{
    QByteArray Data;
    for (const TIniLine &Line : Lines)
        Data += Line.Text + Line.Eol;
    return Data;
}

// Names and values that cannot be written without changing the meaning of the file.
void CheckWritable(
    const QString &FileName, const QString &Section, const QString &Ident, const QString &Value)
{
    const auto HasLineBreak = [](const QString &Text) {
        return Text.contains(u'\n') || Text.contains(u'\r');
    };
    // Each refused case would read back differently: a line break would split the line, "]" would
    // end the header early, and an ident that is blank or starts with ";" or "[" would read back
    // as no key or as a header.
    if (HasLineBreak(Section) || Section.contains(u']') || HasLineBreak(Ident)
        || Ident.trimmed().isEmpty() || Ident.trimmed().startsWith(u';')
        || Ident.trimmed().startsWith(u'[') || HasLineBreak(Value))
        RaiseWriteError(FileName);
}

QString Unquoted(const QString &Value)
{
    // Strips one pair of matching outer quotes: "'a b'" and "\"a b\"" give "a b", while "'a\"" or
    // a lone quote stays as it is.
    if (Value.size() >= 2 && (Value.front() == u'"' || Value.front() == u'\'')
        && Value.back() == Value.front())
        return Value.mid(1, Value.size() - 2);
    return Value;
}

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X" (the 32-bit pattern,
// so "$FFFFFFFF" is -1); false for anything else.
bool ParseInteger(const QString &Text, int &Result)
{
    qsizetype I = 0;
    bool Negative = false;
    if (I < Text.size() && (Text[I] == u'+' || Text[I] == u'-')) {
        Negative = Text[I] == u'-';
        ++I;
    }
    int Base = 10;
    if (I < Text.size() && Text[I] == u'$') {
        Base = 16;
        ++I;
    } else if (I + 1 < Text.size() && Text[I] == u'0'
        && (Text[I + 1] == u'x' || Text[I + 1] == u'X')) {
        Base = 16;
        I += 2;
    }
    // A sign or prefix with no digits after it is no number.
    if (I >= Text.size())
        return false;
    std::uint64_t Value = 0;
    for (; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        int Digit = -1;
        if (C >= u'0' && C <= u'9')
            Digit = C - u'0';
        else if (Base == 16 && C >= u'a' && C <= u'f')
            Digit = C - u'a' + 10;
        else if (Base == 16 && C >= u'A' && C <= u'F')
            Digit = C - u'A' + 10;
        if (Digit < 0)
            return false;
        Value = Value * Base + Digit;
        // Checked after every digit, so a long run of digits cannot overflow Value.
        if (Value > 0xFFFFFFFFull)
            return false;
    }
    if (Base == 16) {
        // Hex gives the 32-bit pattern: "$FFFFFFFF" is 4294967295 in Value and -1 as int, and a
        // sign negates that pattern, so "-$1" is -1 as well.
        const auto Bits = std::uint32_t(Value);
        Result = Negative ? int(0u - Bits) : int(Bits);
        return true;
    }
    // Decimal keeps the int range: "-2147483648" passes (Value 0x80000000), "2147483648" is
    // refused.
    if (Negative ? Value > 0x80000000ull : Value > 0x7FFFFFFFull)
        return false;
    Result = Negative ? int(-std::int64_t(Value)) : int(Value);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString &FileName)
    : FFileName(FileName)
{}

// The joined name, "/etc" and "a.ini" giving "/etc/a.ini", serves only the error messages; reads
// and writes go through the folder and Name.
TIniFile::TIniFile(const TFolder &Folder, const QString &Name)
    : FFileName(Folder.Path().endsWith(u'/') ? Folder.Path() + Name : Folder.Path() + u'/' + Name)
    , FFolder(Folder)
    , FName(Name)
{}

// A missing or unreadable file, a link of another user, or anything but a regular file
// reads as an empty one; a file too large to be read gives nothing.
std::optional<QByteArray> TIniFile::ReadData() const
{
    // The folder form reads Name in the opened folder without following a link there; the path
    // form keeps ReadUserFile's rules.
    std::optional<QByteArray> Data = FFolder ? ReadWholeFile(*FFolder, FName, MaxIniFileSize)
                                             : ReadUserFile(FFileName, MaxIniFileSize);
    // Every other failure becomes an empty array, so a missing file reads as defaults and the
    // first write creates it.
    if (!Data && GetLastError() != ERROR_FILE_TOO_LARGE
        && GetLastError() != ERROR_NOT_ENOUGH_MEMORY)
        Data.emplace();
    return Data;
}

bool TIniFile::TooLarge() const
{
    // True only for the two failures ReadData does not turn into an empty file: too large, or not
    // enough memory.
    return !ReadData();
}

// The write itself keeps a read-only file.
void TIniFile::WriteData(const QByteArray &Data)
{
    if (!(FFolder ? WriteWholeFile(*FFolder, FName, Data) : WriteUserFile(FFileName, Data)))
        RaiseWriteError(FFileName);
}

QString TIniFile::ReadString(
    const QString &Section, const QString &Ident, const QString &Default) const
{
    // A file too large to read reads like an empty one here, so every key gives Default.
    const TIniLines Lines = ParseLines(ReadData().value_or(QByteArray()));
    const qsizetype I = FindKey(Lines, Section.trimmed(), Ident.trimmed());
    return I < 0 ? Default : Unquoted(Lines[I].Value);
}

void TIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    // Checked before the file is read, so a refused name or value leaves the file untouched.
    CheckWritable(FFileName, Section, Ident, Value);
    TIniLines Lines = LinesToChange(ReadData(), FFileName);
    const QByteArray Eol = FileEol(Lines);
    const QString Name = Ident.trimmed();
    const qsizetype Header = FindSection(Lines, Section.trimmed());

    TIniLine NewLine;
    NewLine.Kind = TIniLine::Key;
    NewLine.Name = Name;
    NewLine.Value = Value;
    NewLine.Eol = Eol;

    // A missing section goes at the end, after a blank line, with the new key as its only line.
    if (Header < 0) {
        EndBeforeNewSection(Lines, Eol);
        TIniLine HeaderLine;
        HeaderLine.Kind = TIniLine::Section;
        HeaderLine.Text = '[' + Section.trimmed().toUtf8() + ']';
        HeaderLine.Eol = Eol;
        Lines.push_back(HeaderLine);
        NewLine.Text = Name.toUtf8() + '=' + Value.toUtf8();
        Lines.push_back(NewLine);
    } else if (const qsizetype I = FindKey(Lines, Section.trimmed(), Name); I >= 0) {
        // Rewrites the whole line as name=value in the name's spelling already in the file; blanks
        // around "=" are dropped.
        Lines[I].Text = Lines[I].Name.toUtf8() + '=' + Value.toUtf8();
        Lines[I].Value = Value;
    } else {
        // after the section's last non-blank line, so blank lines before the next section stay
        qsizetype After = Header;
        const qsizetype End = SectionEnd(Lines, Header);
        for (qsizetype J = Header + 1; J < End; ++J)
            if (!TrimBlanks(Lines[J].Text).isEmpty())
                After = J;
        // When that line was the file's last and had no line end, it gets one so the new key does
        // not join it.
        if (Lines[After].Eol.isEmpty())
            Lines[After].Eol = Eol;
        NewLine.Text = Name.toUtf8() + '=' + Value.toUtf8();
        // "[s]\nk=1\n\n[t]" with j=2 becomes "[s]\nk=1\nj=2\n\n[t]": the blank line stays in front
        // of "[t]".
        Lines.insert(Lines.begin() + After + 1, NewLine);
    }
    // Each write rereads and rewrites the whole file, so every key written costs a full replace.
    WriteData(JoinLines(Lines));
}

int TIniFile::ReadInteger(const QString &Section, const QString &Ident, int Default) const
{
    int Result = 0;
    // A missing key reads as an empty string, which ParseInteger refuses, so it gives Default, as
    // "abc" or "1.5" does.
    return ParseInteger(ReadString(Section, Ident, QString()), Result) ? Result : Default;
}

void TIniFile::WriteInteger(const QString &Section, const QString &Ident, int Value)
{
    WriteString(Section, Ident, QString::number(Value));
}

bool TIniFile::ReadBool(const QString &Section, const QString &Ident, bool Default) const
{
    // Any nonzero integer is true, "2" or "$10" too; a value that is no integer gives Default.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &Section, const QString &Ident, bool Value)
{
    WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::ReadSection(const QString &Section, QStringList &Idents) const
{
    Idents.clear();
    QStringList Values;
    ReadSectionValues(Section, Values);
    for (const QString &Pair : Values)
        Idents.append(Pair.left(Pair.indexOf(u'=')));
}

void TIniFile::ReadSections(QStringList &Sections) const
{
    Sections.clear();
    // Each section name once, in the spelling of its first header.
    for (const TIniLine &Line : ParseLines(ReadData().value_or(QByteArray())))
        if (Line.Kind == TIniLine::Section && !Sections.contains(Line.Name, Qt::CaseInsensitive))
            Sections.append(Line.Name);
}

void TIniFile::ReadSectionValues(const QString &Section, QStringList &Values) const
{
    Values.clear();
    QStringList Seen;
    for (const TIniLine &Line :
        SectionKeys(ParseLines(ReadData().value_or(QByteArray())), Section)) {
        // Only the first line of each key name counts, the one ReadString reads, and a key with an
        // empty name is skipped.
        if (Line.Name.isEmpty() || Seen.contains(Line.Name, Qt::CaseInsensitive))
            continue;
        Seen.append(Line.Name);
        Values.append(Line.Name + u'=' + Unquoted(Line.Value));
    }
}

void TIniFile::ReadSectionLines(const QString &Section, QStringList &Lines) const
{
    Lines.clear();
    // Unlike ReadSectionValues, every key line comes, duplicates too, as written, trimmed of
    // blanks at both ends.
    for (const TIniLine &Line : SectionKeys(ParseLines(ReadData().value_or(QByteArray())), Section))
        Lines.append(QString::fromUtf8(TrimBlanks(Line.Text)));
}

bool TIniFile::SectionExists(const QString &Section) const
{
    QStringList Idents;
    ReadSection(Section, Idents);
    // Counts named keys, so a section with only a header or comments reads as absent.
    return !Idents.isEmpty();
}

bool TIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    QStringList Idents;
    ReadSection(Section, Idents);
    return Idents.contains(Ident.trimmed(), Qt::CaseInsensitive);
}

void TIniFile::DeleteKey(const QString &Section, const QString &Ident)
{
    TIniLines Lines = LinesToChange(ReadData(), FFileName);
    const qsizetype Header = FindSection(Lines, Section.trimmed());
    if (Header < 0)
        return;
    bool Changed = false;
    // Walks back from the section's end so an erase never moves a line not yet looked at; every
    // line of that name in the first section goes.
    for (qsizetype I = SectionEnd(Lines, Header) - 1; I > Header; --I)
        if (Lines[I].Kind == TIniLine::Key && SameName(Lines[I].Name, Ident.trimmed())) {
            Lines.erase(Lines.begin() + I);
            Changed = true;
        }
    // The file is written only when a line was removed, so a missing key or section leaves it
    // untouched.
    if (Changed)
        WriteData(JoinLines(Lines));
}

void TIniFile::EraseSection(const QString &Section)
{
    TIniLines Lines = LinesToChange(ReadData(), FFileName);
    bool Changed = false;
    // Searches again after each erase, so every section of that name goes, from its header to the
    // next one; lines before the first header stay.
    for (qsizetype Header = FindSection(Lines, Section.trimmed()); Header >= 0;
         Header = FindSection(Lines, Section.trimmed())) {
        Lines.erase(Lines.begin() + Header, Lines.begin() + SectionEnd(Lines, Header));
        Changed = true;
    }
    if (Changed)
        WriteData(JoinLines(Lines));
}

// The lines split at the section headers: the first block holds the lines before the first
// section, every other block starts with its header. A block knows the line of each key name
// (its first line of that name) and the file knows the block of each section name (its first
// block of that name), both case-folded, as SameName compares names.
struct TMemIniFile::TContent {
    struct TBlock {
        TIniLines Lines;
        // Each key name, case-folded, to the index in Lines of its first line.
        QHash<QString, std::size_t> Keys;
    };

    std::vector<TBlock> Blocks;
    // Each section name, case-folded, to its first block; never 0, which holds the lines before
    // any header.
    QHash<QString, std::size_t> Sections;
    // The line end that new lines take, chosen once by FileEol.
    QByteArray Eol;

    // The index of the first block of Section, or 0 (the lines before any section) for none.
    std::size_t IndexOf(const QString &Section) const
    {
        // Block 0 never belongs to a section, so 0 can mean none.
        return Sections.value(Section.trimmed().toCaseFolded(), 0);
    }
    const TBlock *Find(const QString &Section) const
    {
        const std::size_t I = IndexOf(Section);
        return I == 0 ? nullptr : &Blocks[I];
    }

    // A new section at the end, after a blank line as TIniFile adds one.
    TBlock &NewSection(const QString &Section)
    {
        // Blocks is never empty here, since the constructor always makes block 0.
        EndBeforeNewSection(Blocks.back().Lines, Eol);
        TIniLine Header;
        Header.Text = '[' + Section.trimmed().toUtf8() + ']';
        Header.Eol = Eol;
        // Classify fills Kind and Name as a reread of the file would.
        Classify(Header, true);
        // The size before emplace_back is the new block's index.
        Sections.insert(Header.Name.toCaseFolded(), Blocks.size());
        Blocks.emplace_back();
        Blocks.back().Lines.push_back(std::move(Header));
        return Blocks.back();
    }
};

TMemIniFile::TMemIniFile(const QString &FileName, const QByteArray &Data)
    : FFileName(FileName)
    , F(std::make_unique<TContent>())
{
    TIniLines Lines = ParseLines(Data);
    F->Eol = FileEol(Lines);
    // Block 0 always exists and takes the lines before the first header, even when there are none.
    F->Blocks.emplace_back();
    for (TIniLine &Line : Lines) {
        if (Line.Kind == TIniLine::Section) {
            const QString Name = Line.Name.toCaseFolded();
            // A later header with a name already seen opens its own block but no entry here, so
            // reads and writes use the first one, as FindSection does for TIniFile.
            if (!F->Sections.contains(Name))
                F->Sections.insert(Name, F->Blocks.size());
            F->Blocks.emplace_back();
        }
        TContent::TBlock &Block = F->Blocks.back();
        if (Line.Kind == TIniLine::Key) {
            const QString Name = Line.Name.toCaseFolded();
            if (!Block.Keys.contains(Name))
                Block.Keys.insert(Name, Block.Lines.size());
        }
        Block.Lines.push_back(std::move(Line));
    }
}

TMemIniFile::TMemIniFile(TMemIniFile &&) noexcept = default;
TMemIniFile &TMemIniFile::operator=(TMemIniFile &&) noexcept = default;
TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::ReadString(
    const QString &Section, const QString &Ident, const QString &Default) const
{
    const TContent::TBlock *Block = F->Find(Section);
    if (!Block)
        return Default;
    const auto Key = Block->Keys.constFind(Ident.trimmed().toCaseFolded());
    return Key == Block->Keys.constEnd() ? Default : Unquoted(Block->Lines[*Key].Value);
}

void TMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    CheckWritable(FFileName, Section, Ident, Value);
    const std::size_t I = F->IndexOf(Section);
    // A missing section is added at the end before its key goes in.
    TContent::TBlock &Block = I == 0 ? F->NewSection(Section) : F->Blocks[I];
    // the line as TIniFile would read it back from the file
    TIniLine NewLine;
    NewLine.Text = Ident.trimmed().toUtf8() + '=' + Value.toUtf8();
    NewLine.Eol = F->Eol;
    // Classify gives the new line the trimmed name and value that reading the file back would
    // give.
    Classify(NewLine, true);
    if (const auto Key = Block.Keys.constFind(Ident.trimmed().toCaseFolded());
        Key != Block.Keys.constEnd()) {
        TIniLine &Line = Block.Lines[*Key];
        Line.Text = Line.Name.toUtf8() + '=' + Value.toUtf8();
        // Reclassified so that Value matches the rewritten text.
        Classify(Line, true);
        return;
    }
    // after the section's last non-blank line (its header at least): only blank lines move
    std::size_t After = Block.Lines.size() - 1;
    // Stops at the header at least; only blank lines lie after After, so the insert moves no key
    // line and the indexes in Keys stay right.
    while (After > 0 && TrimBlanks(Block.Lines[After].Text).isEmpty())
        --After;
    if (Block.Lines[After].Eol.isEmpty())
        Block.Lines[After].Eol = F->Eol;
    const QString Name = NewLine.Name.toCaseFolded();
    if (!Block.Keys.contains(Name))
        Block.Keys.insert(Name, After + 1);
    Block.Lines.insert(Block.Lines.begin() + qsizetype(After) + 1, std::move(NewLine));
}

void TMemIniFile::ReadSection(const QString &Section, QStringList &Idents) const
{
    Idents.clear();
    const TContent::TBlock *Block = F->Find(Section);
    if (!Block)
        return;
    for (std::size_t I = 0; I < Block->Lines.size(); ++I) {
        const TIniLine &Line = Block->Lines[I];
        // Only the line Keys points at, so each name comes once, in the spelling of its first
        // line.
        if (Line.Kind == TIniLine::Key && !Line.Name.isEmpty()
            && Block->Keys.value(Line.Name.toCaseFolded()) == I)
            Idents.append(Line.Name);
    }
}

void TMemIniFile::ReadSections(QStringList &Sections) const
{
    Sections.clear();
    for (std::size_t I = 1; I < F->Blocks.size(); ++I) {
        const QString &Name = F->Blocks[I].Lines.front().Name;
        // The first line of every block after block 0 is its header; only the block Sections
        // points at is listed, so duplicates come once.
        if (F->Sections.value(Name.toCaseFolded()) == I)
            Sections.append(Name);
    }
}

void TMemIniFile::ReadSectionLines(const QString &Section, QStringList &Lines) const
{
    Lines.clear();
    if (const TContent::TBlock *Block = F->Find(Section))
        for (const TIniLine &Line : Block->Lines)
            if (Line.Kind == TIniLine::Key)
                Lines.append(QString::fromUtf8(TrimBlanks(Line.Text)));
}

bool TMemIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    const TContent::TBlock *Block = F->Find(Section);
    const QString Name = Ident.trimmed();
    // A name blank after trimming never counts as present.
    return Block && !Name.isEmpty() && Block->Keys.contains(Name.toCaseFolded());
}

void TMemIniFile::AddSection(const QString &Section)
{
    // The same section names CheckWritable refuses.
    if (Section.contains(u'\n') || Section.contains(u'\r') || Section.contains(u']'))
        RaiseWriteError(FFileName);
    // An existing section is left as it is, with no second header.
    if (!F->Find(Section))
        F->NewSection(Section);
}

QByteArray TMemIniFile::Data() const
{
    QByteArray Result;
    // Block 0 first, then each section in order; lines never written come back byte for byte, so
    // unchanged data returns exactly as it was given.
    for (const TContent::TBlock &Block : F->Blocks)
        Result += JoinLines(Block.Lines);
    return Result;
}
