#pragma once
// The real platform of the windows: Qt message boxes and file pickers over the
// machine's services.

#include "platform/MachinePlatform.h"
#include "widgets/ScreenPlatform.h"

namespace divaro {

class QtPlatform : public MachinePlatform, public ScreenPlatform {
public:
    // commandLine: the program's arguments after its name, as JoinCommandLine joins them.
    explicit QtPlatform(std::string commandLine);

    Answer messageBox(const std::string& text, Buttons buttons, Icon icon) override;
    std::optional<std::string> openPicker(QWidget* owner) override;
    std::optional<std::string> savePicker(QWidget* owner) override;
    bool fileWorkOnWorker() const override { return true; }
    // Through UDisks2 on the system bus, where it runs.
    std::string mountDisk(const std::string& id) override;
};

}  // namespace divaro
