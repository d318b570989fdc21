#pragma once
// The platform of a program with windows: the machine's services plus the file
// pickers, which need a window to own them, and the file manager.

#include <optional>
#include <string>

#include "platform/Platform.h"

class QWidget;

namespace divaro {

class Pickers {
public:
    virtual ~Pickers() = default;
    // Owned by a window; nullopt when cancelled. Save returns only a writable name.
    virtual std::optional<std::string> openPicker(QWidget* owner) = 0;
    virtual std::optional<std::string> savePicker(QWidget* owner) = 0;
    // Opens the folder in the desktop's file manager.
    virtual void showFolder(const std::string& folder) = 0;
};

class ScreenPlatform : public Platform {
public:
    Pickers& pickers() const { return *pickers_; }

protected:
    ScreenPlatform(Handles& handles, Files& files, Paths& paths, Folders& folders, Dialogs& dialogs,
                   Disks& disks, Settings& settings, Process& process, Events& events, Pickers& pickers)
        : Platform(handles, files, paths, folders, dialogs, disks, settings, process, events),
          pickers_(&pickers)
    {
    }

private:
    Pickers* pickers_;
};

}  // namespace divaro
