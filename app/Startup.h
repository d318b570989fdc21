#pragma once
// How the program assembles its main window: the About box, the splash setting
// and the launch branch.

#include <string>
#include <vector>

class frmMain;

namespace divaro {
class Platform;
}

// Fills the window's seams; load() then starts it as the program does. A
// member of a set on the command line, or joinAsked, opens the join window
// instead of the launch dialog.
void WireUp(frmMain& window, divaro::Platform& platform, bool joinAsked = false);

// Whether several files a file manager passed are told of in a message: not when
// they are all members of one set, which the join window joins whole.
bool TellOfSeveralFiles(divaro::Platform& platform, const std::vector<std::string>& files);

// Gives the whole application the forms' face, so message boxes, pickers and
// controls without a font of their own do not fall back to whatever face the
// machine offers first. The forms keep their own fonts and sizes.
void UseFormFace();
