#pragma once

#include "platform/database/Ado.h"
#include "platform/graphics/Graphics.h"

#include <QString>

// The skin store: opens the skin file (a password-protected Access database), presents the
// first row of its table SKIN through qryGetSkin, loads pictures stored in that row and
// closes the file again. It never writes to the file.
class TdmSkin
{
public:
    TdmSkin();

    TADOConnection conSkin;
    TADOQuery qryGetSkin{conSkin};

    // Disconnects and sets the connection string for FileName, or shows
    // "<FileName> file not found." and leaves it empty when there is no such file.
    void SetSkinFile(const QString &FileName, const QString &Password);
    // True when qryGetSkin was opened; failures are not reported.
    bool OpenSkin(const QString &FileName, const QString &Password);
    // Loads Picture from the binary column Field; an empty value or data that is not a
    // picture of Picture's kind leaves Picture as it was.
    void LoadBlobGraphic(TField &Field, TGraphic &Picture);
    void CloseSkin();
};
