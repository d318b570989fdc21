#pragma once
// The fonts of the forms.

#include <QFont>
#include <QString>

namespace divaro {

// The named face at a size in points as a 96-dot-per-inch screen shows it. The
// controls are placed in pixels, so the text is sized in pixels too and keeps its
// room whatever the screen's dots per inch; Qt's scaling enlarges both alike.
// "MS Sans Serif" is shown as Liberation Sans, its stand-in on this platform.
QFont FormFont(const QString& family, double points);

}  // namespace divaro
