#pragma once

#include <QString>

#include <stdexcept>

// Raised for "Failed to set data for '%s'", "Failed to get data for '%s'" and
// "Invalid data type for '%s'".
class ERegistryException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class HKEY { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

constexpr unsigned KEY_QUERY_VALUE = 0x0001;
constexpr unsigned KEY_SET_VALUE = 0x0002;
constexpr unsigned KEY_READ = 0x20019;
constexpr unsigned KEY_WRITE = 0x20006;
constexpr unsigned KEY_ALL_ACCESS = 0xF003F;

// The largest hive read: a few keys of a few short values each, with ample room.
constexpr qint64 MaxHiveSize = 4 * 1024 * 1024;

// A registry over text hives: one file per root key, named after the
// root ("HKEY_LOCAL_MACHINE.hive"), in the registry folder. Key paths are separated by
// backslashes; a path that starts with one is taken from the root, any other from the open
// key. Key and value names match without regard to case. Values are strings or 32-bit
// integers, and reading one kind as the other is an error. The hive is read afresh for every
// call; every change rewrites it through a temporary file renamed over the old one, and a
// hive without the owner's write permission is never written. A hive that is there but
// cannot be read (larger than MaxHiveSize, say) reads as empty, and every change to it fails
// as a refused write does, so that it is never replaced by what little was changed.
//
// Hive text: "[Key\Path]" lines, then "Name=sz:Text" or "Name=dword:-12" lines; "%", "=",
// "[", "]" and control characters in names and texts are written as "%XX".
class TRegistry
{
public:
    explicit TRegistry(unsigned Access = KEY_ALL_ACCESS);

    HKEY RootKey = HKEY::HKEY_CURRENT_USER; // changing it closes the open key

    // Opens Key, creating it and the keys above it when CanCreate; false when it does not
    // exist or cannot be created.
    bool OpenKey(const QString &Key, bool CanCreate);
    void CloseKey();
    QString CurrentPath() const; // "" when no key is open
    bool KeyExists(const QString &Key) const;
    // Removes Key with every key below it; false when there is no such key or the hive
    // cannot be written.
    bool DeleteKey(const QString &Key);

    // The values of the open key.
    bool ValueExists(const QString &Name) const;
    bool DeleteValue(const QString &Name);
    QString ReadString(const QString &Name) const; // "" when missing
    void WriteString(const QString &Name, const QString &Value);
    int ReadInteger(const QString &Name) const; // "Failed to get data" when missing
    void WriteInteger(const QString &Name, int Value);

private:
    bool IsOpen() const;
    // The full path of Key, from the open key when it is relative.
    QString FullPath(const QString &Key) const;
    QString HiveFile(HKEY Root) const;

    unsigned FAccess;
    bool FOpen = false;
    HKEY FOpenRoot = HKEY::HKEY_CURRENT_USER;
    QString FCurrentPath;
};

// The folder that holds the hives: set by SetRegistryFolder, else $TAMBRIX_REGISTRY, else
// "/var/lib/tambrix/registry".
QString RegistryFolder();
// Tests use a temporary folder; an empty Folder goes back to the default.
void SetRegistryFolder(const QString &Folder);
