#pragma once
// The per-user choice whether the About box shows at start-up.

namespace divaro {
class Platform;
}

// True unless "False" is stored; a missing or unreadable value shows the box.
bool SplashDue(divaro::Platform& platform);
// Stores the state of "Don't show this again.": ticked stores "False".
void StoreDontShowSplash(divaro::Platform& platform, bool dontShow);
