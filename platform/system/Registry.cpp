/*
 * Emulates a Windows registry on files: each root key is one text hive in the registry folder,
 * holding "[path]" header lines followed by "name=sz:text" or "name=dword:number" lines. Every
 * call reads the whole hive afresh into a list of keys, works on it in memory, and a change
 * rewrites the whole file. TRegistry keeps only the open state: OpenKey records the root and a
 * normalized path, and value reads and writes act on that path, so the key reads as closed once
 * RootKey changes. Key and value names match without regard to case.
 */
#include "platform/system/Registry.h"

#include "platform/system/Files.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

// One named value: Text when IsString, otherwise the 32-bit Number; the field of the other kind
// keeps its default.
struct TRegValue {
    QString Name;
    bool IsString = true;
    QString Text;
    int Number = 0;
};

// A key's path below the root, normalized and without a leading backslash, with its values in file
// order.
struct TRegKey {
    QString Path;
    std::vector<TRegValue> Values;
};

using THive = std::vector<TRegKey>;

// A function-local static, so the folder given to SetRegistryFolder is set up on first use; empty
// means none was given.
QString &FolderSetting()
{
    static QString Folder;
    return Folder;
}

bool SameName(const QString &A, const QString &B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Backslash-separated, without empty parts, so "\A\\B\" and "A\B" name the same key.
QString NormalPath(const QString &Path)
{
    return Path.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

// Works on UTF-8 bytes, so non-ASCII characters pass unchanged. Control bytes, 0x7F, "%", "=", "["
// and "]" become "%" plus two upper-case hex digits: "a=b" gives "a%3Db" and a line feed gives
// "%0A". Each header and value then stays on one line, and its first "=" is the separator.
QByteArray Escape(const QString &Text)
{
    QByteArray Result;
    for (const char C : Text.toUtf8()) {
        const auto Byte = static_cast<unsigned char>(C);
        if (Byte < 0x20 || Byte == 0x7F || C == '%' || C == '=' || C == '[' || C == ']')
            Result += '%' + QByteArray::number(Byte, 16).rightJustified(2, '0').toUpper();
        else
            Result += C;
    }
    return Result;
}

QString Unescape(const QByteArray &Text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(Text));
}

// Linear search that returns the first match; ReadHive and AddKey never list the same path twice.
TRegKey *FindKey(THive &Hive, const QString &Path)
{
    for (TRegKey &Key : Hive)
        if (SameName(Key.Path, Path))
            return &Key;
    return nullptr;
}

TRegValue *FindValue(TRegKey &Key, const QString &Name)
{
    for (TRegValue &Value : Key.Values)
        if (SameName(Value.Name, Name))
            return &Value;
    return nullptr;
}

// The root key itself always exists; any other key when it or a key below it is listed.
bool HasKey(const THive &Hive, const QString &Path)
{
    // The empty path is the root key.
    if (Path.isEmpty())
        return true;
    // Path "A" counts as present through a listed "A\B", but not through "AB\C", because the
    // backslash is required.
    for (const TRegKey &Key : Hive)
        if (SameName(Key.Path, Path) || Key.Path.startsWith(Path + u'\\', Qt::CaseInsensitive))
            return true;
    return false;
}

// A missing hive is an empty one; lines that do not parse are skipped. Nothing for a hive
// that is there but cannot be read (one larger than MaxHiveSize, say): it reads as empty, and
// no change is written over it, which would lose every key it holds.
std::optional<THive> ReadHive(const QString &FileName)
{
    THive Hive;
    const std::optional<QByteArray> Data = ReadWholeFile(FileName, MaxHiveSize);
    if (!Data) {
        // Only a missing file or folder counts as an empty hive; any other read failure gives
        // nothing.
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
            return Hive;
        return std::nullopt;
    }
    TRegKey *Current = nullptr;
    // Splits on "\n" and drops a trailing "\r", so files with CRLF line ends read the same.
    for (QByteArray Line : Data->split('\n')) {
        if (Line.endsWith('\r'))
            Line.chop(1);
        // A repeated header, in any case, resumes the earlier key, so the values under both
        // headers merge.
        if (Line.startsWith('[') && Line.endsWith(']')) {
            const QString Path = NormalPath(Unescape(Line.mid(1, Line.size() - 2)));
            Current = FindKey(Hive, Path);
            if (!Current) {
                Hive.push_back({Path, {}});
                Current = &Hive.back();
            }
            continue;
        }
        // Skips lines before the first header, ";" comment lines and lines without "="; the name
        // ends at the first "=", which Escape keeps out of names.
        const qsizetype Equals = Line.indexOf('=');
        if (!Current || Line.startsWith(';') || Equals < 0)
            continue;
        TRegValue Value;
        Value.Name = Unescape(Line.left(Equals));
        const QByteArray Data = Line.mid(Equals + 1);
        // Unknown type prefixes are skipped, and so is a dword that does not parse, such as
        // "dword:12x".
        if (Data.startsWith("sz:")) {
            Value.Text = Unescape(Data.mid(3));
        } else if (Data.startsWith("dword:")) {
            bool Ok = false;
            Value.IsString = false;
            Value.Number = Data.mid(6).toInt(&Ok);
            if (!Ok)
                continue;
        } else {
            continue;
        }
        // Of a repeated value name, the first one read wins.
        if (!FindValue(*Current, Value.Name))
            Current->Values.push_back(Value);
    }
    return Hive;
}

// A read-only hive is kept by the write itself.
bool WriteHive(const QString &FileName, const THive &Hive)
{
    const QFileInfo Info(FileName);
    // Creates any missing folders above the hive; if that fails, nothing is written.
    if (!QDir().mkpath(Info.absolutePath()))
        return false;
    // The ";" line is skipped on reading. A key without values still gets its header, so keys made
    // by OpenKey persist.
    QByteArray Data = "; Tambrix registry hive\n";
    for (const TRegKey &Key : Hive) {
        Data += '[' + Escape(Key.Path) + "]\n";
        for (const TRegValue &Value : Key.Values)
            Data += Escape(Value.Name) + '='
                + (Value.IsString ? "sz:" + Escape(Value.Text)
                                  : "dword:" + QByteArray::number(Value.Number))
                + '\n';
    }
    return WriteWholeFile(FileName, Data);
}

// Lists Path and every key above it that is not listed yet.
void AddKey(THive &Hive, const QString &Path)
{
    // "A\B\C" adds "A", "A\B" and "A\B\C" as needed, in that order, after the keys already listed.
    QString Part;
    for (const QString &Name : Path.split(u'\\', Qt::SkipEmptyParts)) {
        Part = Part.isEmpty() ? Name : Part + u'\\' + Name;
        if (!FindKey(Hive, Part))
            Hive.push_back({Part, {}});
    }
}

// Writes one value into Path of the hive; false when the key has gone or the hive cannot be
// written.
bool PutValue(const QString &HiveFile, const QString &Path, const TRegValue &NewValue)
{
    std::optional<THive> Read = ReadHive(HiveFile);
    // Refuses an unreadable hive, and a key deleted since OpenKey, rather than bringing it back.
    if (!Read || !HasKey(*Read, Path))
        return false;
    THive &Hive = *Read;
    // Gives a key known only through a deeper one an entry of its own to hold the value.
    AddKey(Hive, Path);
    TRegKey *Key = FindKey(Hive, Path);
    // For the root, Path is empty, so AddKey adds nothing. Inserting it first writes "[]" at the
    // top, which reads back as the empty path.
    if (!Key) { // the root key's own values
        Hive.insert(Hive.begin(), {Path, {}});
        Key = &Hive.front();
    }
    if (TRegValue *Value = FindValue(*Key, NewValue.Name)) {
        // Writing "Color" over a stored "color" keeps the name "color".
        const QString Name = Value->Name; // the stored spelling stays
        *Value = NewValue;
        Value->Name = Name;
    } else {
        Key->Values.push_back(NewValue);
    }
    return WriteHive(HiveFile, Hive);
}

[[noreturn]] void Raise(const char *Format, const QString &Name)
{
    throw ERegistryException(QString::fromLatin1(Format).arg(Name).toStdString());
}

// These names become the hive file names; an unknown root shares the "HKEY_UNKNOWN" hive.
const char *RootName(HKEY Root)
{
    switch (Root) {
    case HKEY::HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY::HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY::HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case HKEY::HKEY_USERS:
        return "HKEY_USERS";
    }
    return "HKEY_UNKNOWN";
}

} // namespace

QString RegistryFolder()
{
    // Precedence: SetRegistryFolder first, then the TAMBRIX_REGISTRY variable, then the fixed
    // default.
    if (!FolderSetting().isEmpty())
        return FolderSetting();
    const QString Env = qEnvironmentVariable("TAMBRIX_REGISTRY");
    return Env.isEmpty() ? QStringLiteral("/var/lib/tambrix/registry") : Env;
}

void SetRegistryFolder(const QString &Folder)
{
    FolderSetting() = Folder;
}

TRegistry::TRegistry(unsigned Access)
    : FAccess(Access)
{}

bool TRegistry::IsOpen() const
{
    // A key counts as open only under the root it was opened with.
    return FOpen && FOpenRoot == RootKey;
}

QString TRegistry::FullPath(const QString &Key) const
{
    // With current key "A", "B\" gives "A\B" while "\B" gives "B"; when no key is open, every name
    // is taken from the root.
    if (Key.startsWith(u'\\') || !IsOpen())
        return NormalPath(Key);
    return NormalPath(FCurrentPath + u'\\' + Key);
}

QString TRegistry::HiveFile(HKEY Root) const
{
    return RegistryFolder() + u'/' + QLatin1String(RootName(Root)) + QStringLiteral(".hive");
}

bool TRegistry::OpenKey(const QString &Key, bool CanCreate)
{
    const QString Path = FullPath(Key);
    std::optional<THive> Hive = ReadHive(HiveFile(RootKey));
    // An unreadable hive reads as empty here, so only the root opens, and nothing is created in
    // it.
    if (!HasKey(Hive.value_or(THive()), Path)) {
        if (!CanCreate || !Hive)
            return false;
        AddKey(*Hive, Path);
        // The key counts as open only after the created path has been written.
        if (!WriteHive(HiveFile(RootKey), *Hive))
            return false;
    }
    FOpen = true;
    FOpenRoot = RootKey;
    FCurrentPath = Path;
    return true;
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentPath.clear();
}

QString TRegistry::CurrentPath() const
{
    return IsOpen() ? FCurrentPath : QString();
}

bool TRegistry::KeyExists(const QString &Key) const
{
    return HasKey(ReadHive(HiveFile(RootKey)).value_or(THive()), FullPath(Key));
}

bool TRegistry::DeleteKey(const QString &Key)
{
    const QString Path = FullPath(Key);
    std::optional<THive> Read = ReadHive(HiveFile(RootKey));
    // The root cannot be deleted.
    if (Path.isEmpty() || !Read || !HasKey(*Read, Path))
        return false;
    THive &Hive = *Read;
    // Removes the key and every key below it, using the same backslash rule as HasKey.
    std::erase_if(Hive, [&Path](const TRegKey &Item) {
        return SameName(Item.Path, Path) || Item.Path.startsWith(Path + u'\\', Qt::CaseInsensitive);
    });
    if (!WriteHive(HiveFile(RootKey), Hive))
        return false;
    // If the open key was removed, it is closed, so later value calls fail instead of acting on a
    // deleted path.
    if (IsOpen()
        && (SameName(FCurrentPath, Path)
            || FCurrentPath.startsWith(Path + u'\\', Qt::CaseInsensitive)))
        CloseKey();
    return true;
}

bool TRegistry::ValueExists(const QString &Name) const
{
    if (!IsOpen())
        return false;
    THive Hive = ReadHive(HiveFile(RootKey)).value_or(THive());
    // A key that exists only through deeper keys has no entry, so none of its values exist.
    TRegKey *Key = FindKey(Hive, FCurrentPath);
    return Key && FindValue(*Key, Name);
}

bool TRegistry::DeleteValue(const QString &Name)
{
    if (!IsOpen() || !(FAccess & KEY_SET_VALUE))
        return false;
    std::optional<THive> Read = ReadHive(HiveFile(RootKey));
    if (!Read)
        return false;
    THive &Hive = *Read;
    TRegKey *Key = FindKey(Hive, FCurrentPath);
    TRegValue *Value = Key ? FindValue(*Key, Name) : nullptr;
    if (!Value)
        return false;
    // Turns the pointer from FindValue into an index for erase.
    Key->Values.erase(Key->Values.begin() + (Value - Key->Values.data()));
    return WriteHive(HiveFile(RootKey), Hive);
}

QString TRegistry::ReadString(const QString &Name) const
{
    if (!IsOpen())
        return QString();
    THive Hive = ReadHive(HiveFile(RootKey)).value_or(THive());
    TRegKey *Key = FindKey(Hive, FCurrentPath);
    const TRegValue *Value = Key ? FindValue(*Key, Name) : nullptr;
    // A missing value gives an empty string, just as an empty text does; a dword value raises
    // instead.
    if (!Value)
        return QString();
    if (!Value->IsString)
        Raise("Invalid data type for '%1'", Name);
    return Value->Text;
}

int TRegistry::ReadInteger(const QString &Name) const
{
    // Unlike ReadString, a closed key or a missing value raises rather than giving a default.
    if (!IsOpen())
        Raise("Failed to get data for '%1'", Name);
    THive Hive = ReadHive(HiveFile(RootKey)).value_or(THive());
    TRegKey *Key = FindKey(Hive, FCurrentPath);
    const TRegValue *Value = Key ? FindValue(*Key, Name) : nullptr;
    if (!Value)
        Raise("Failed to get data for '%1'", Name);
    if (Value->IsString)
        Raise("Invalid data type for '%1'", Name);
    return Value->Number;
}

void TRegistry::WriteString(const QString &Name, const QString &Value)
{
    TRegValue NewValue;
    NewValue.Name = Name;
    NewValue.Text = Value;
    // Raises when no key is open, the access lacks KEY_SET_VALUE, the key has gone, or the hive
    // cannot be read or written.
    if (!IsOpen() || !(FAccess & KEY_SET_VALUE)
        || !PutValue(HiveFile(RootKey), FCurrentPath, NewValue))
        Raise("Failed to set data for '%1'", Name);
}

void TRegistry::WriteInteger(const QString &Name, int Value)
{
    TRegValue NewValue;
    NewValue.Name = Name;
    NewValue.IsString = false;
    NewValue.Number = Value;
    // Same conditions as WriteString; the value is stored as a dword.
    if (!IsOpen() || !(FAccess & KEY_SET_VALUE)
        || !PutValue(HiveFile(RootKey), FCurrentPath, NewValue))
        Raise("Failed to set data for '%1'", Name);
}
