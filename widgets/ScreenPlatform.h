#pragma once
// The platform of a program with windows: the machine's services plus those that
// need a screen and a window to own them.

#include <optional>
#include <string>

#include "platform/Platform.h"

class QWidget;

namespace divaro {

class ScreenPlatform : public virtual Platform {
public:
    // File pickers owned by a window; nullopt when cancelled. Save returns only a writable name.
    virtual std::optional<std::string> openPicker(QWidget* owner) = 0;
    virtual std::optional<std::string> savePicker(QWidget* owner) = 0;
};

}  // namespace divaro
