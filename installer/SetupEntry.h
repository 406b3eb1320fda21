#pragma once

#include <functional>

// The installer's program: the application object (and COM), the wizard and the skin data
// module, then the message loop; showing the wizard reads the skin. Message boxes go to the
// screen when ScreenMessages is set, else to standard error with their default answer.
// Started runs once the loop runs, with the wizard shown. Gives the program's exit code.
int SetupEntry(int &argc, char **argv, bool ScreenMessages,
    const std::function<void()> &Started = std::function<void()>());
