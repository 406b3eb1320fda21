#pragma once

#include <QImage>

#include <stdexcept>

// Raised when this session gives no program access to the screen's pixels, as in a Wayland
// session without X11.
class EScreenUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Takes every visible window of the application off the screen: a window manager minimises
// them; where none runs (a bare X server), they are unmapped. The requests have reached the
// display server when this returns; what other programs then repaint needs its own time.
void MinimizeApplication();
// Brings back what MinimizeApplication took away, in the states the windows had.
void RestoreApplication();

// The primary screen's pixels as they are now, from its top-left corner.
QImage GrabPrimaryScreen();
