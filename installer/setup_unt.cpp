#include "installer/setup_unt.h"

const std::array<QString, 1> SetupGroups = {QStringLiteral("Tambrix")};

// The empty folder is the installer's folder itself and, below the destination, the
// destination.
const std::array<QString, 1> SetupDirs = {QString()};

const std::array<grFile, 2> SetupFiles = {{
    {0, 0, QStringLiteral("tambrix.ex_"), true},
    {0, 0, QStringLiteral("tambrix.skn"), false},
}};

QString ProgName;
QString CompanyName;
