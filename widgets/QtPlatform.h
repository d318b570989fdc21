#pragma once
// The real platform of the windows: Qt message boxes and file pickers, disks
// mounted through the desktop, over the machine's services.

#include "platform/MachineServices.h"
#include "platform/PosixFiles.h"
#include "widgets/ScreenPlatform.h"

namespace divaro {

class QtDialogs : public Dialogs {
public:
    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
};

class QtPickers : public Pickers {
public:
    std::optional<std::string> openPicker(QWidget* owner) override;
    std::optional<std::string> savePicker(QWidget* owner) override;
    void showFolder(const std::string& folder) override;
};

// Through UDisks2 on the system bus, where it runs.
class QtDisks : public MachineDisks {
public:
    std::string mountDisk(const std::string& id) override;
    bool unmountDisk(const std::string& id) override;
};

class QtPlatform : public ScreenPlatform {
public:
    // commandLine: the program's arguments after its name, as JoinCommandLine joins them.
    explicit QtPlatform(std::string commandLine);

private:
    PosixFiles files_;
    PosixPaths paths_;
    PosixFolders folders_;
    QtDialogs dialogs_;
    QtDisks disks_;
    MachineSettings settings_;
    MachineProcess process_;
    MachineEvents events_{true};
    QtPickers pickers_;
};

}  // namespace divaro
