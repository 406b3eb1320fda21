#pragma once

class TBitmap;

// Puts a copy of Bitmap on the system clipboard as a picture. On X11 the clipboard holds it
// only while this program runs.
void ClipboardAssign(const TBitmap &Bitmap);
