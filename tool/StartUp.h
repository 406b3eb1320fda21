#pragma once

class TApplication;
class TdmSkin;

// The tool's skin module; the skin unit leaves the instance to each program.
extern TdmSkin *dmSkin;

// Step 2 of the program's entry: creates frmTbMain, frmSettings, frmAbout, dmSkin and
// frmStart in this order, each owned by App; the main window is the main form.
void CreateToolForms(TApplication &App);
