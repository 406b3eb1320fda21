#pragma once

#include <QString>

#include <array>
#include <cstdint>

// One entry of the installer's file table.
struct grFile {
    std::uint8_t Group; // index into SetupGroups; installed while check box "chb<Group>" is on
    std::uint8_t Dir;   // index into SetupDirs
    // A file of that folder; empty, or a mask beginning with "*.", stands for the folder's
    // files (all of them for an empty name).
    QString FileName;
    bool Shortcut; // a desktop and a Start-menu link to the installed file
};

// What the installer installs, fixed when it is built. Every walk over a table takes its
// whole length. The first file must be the tool's program file: the skin file shares its
// name. At most four groups, one per check box of the wizard.
extern const std::array<QString, 1> SetupGroups;
extern const std::array<QString, 1> SetupDirs; // relative to the installer and the destination
extern const std::array<grFile, 2> SetupFiles;

// The branding read from the skin when the wizard is first shown; empty until then.
extern QString ProgName;
extern QString CompanyName;
