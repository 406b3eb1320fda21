/*
 * Defines the skin module pointer and creates the tool's forms and skin module through App in one
 * fixed order.
 */
#include "tool/StartUp.h"

#include "skin/dSkin.h"
#include "tool/Application.h"
#include "tool/fAbout.h"
#include "tool/fSettings.h"
#include "tool/fStart.h"
#include "tool/fTbMain.h"

TdmSkin *dmSkin = nullptr;

void CreateToolForms(TApplication &App)
{
    App.CreateForm(frmTbMain);
    App.CreateForm(frmSettings);
    App.CreateForm(frmAbout);
    App.CreateForm(dmSkin);
    App.CreateForm(frmStart);
}
