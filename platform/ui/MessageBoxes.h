#pragma once

// From now on MessageDlg shows real message boxes: the icon of the message's kind, the
// buttons of the set in the order Windows gives them (Yes, No, OK, Cancel, Abort, Retry,
// Ignore, All, No to all, Yes to all), the application's title as caption; OK, else Yes, is
// the default button and Cancel, else No, else OK answers the Escape key. The box is modal
// over the active window and gives the modal result of the button chosen.
void InstallMessageBoxes();
