#pragma once
// How the program assembles its main window: the About box, the splash setting
// and the launch branch.

class frmMain;

namespace divaro {
class Platform;
}

// Fills the window's seams; load() then starts it as the program does.
void WireUp(frmMain& window, divaro::Platform& platform);
