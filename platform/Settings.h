#pragma once
// The per-user settings store (application "Divaro 2.0") and what the program
// knows of itself: version, executable, support address.

#include <optional>
#include <string>

namespace divaro {

struct VersionInfo {
    std::string productName;
    std::string fileDescription;
    std::string title;
    int major = 0;
    int minor = 0;
    int revision = 0;
    std::string legalCopyright;
    std::string legalTrademarks;
};

class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> readSetting(const std::string& section, const std::string& key) = 0;
    virtual void writeSetting(const std::string& section, const std::string& key, const std::string& value) = 0;
    virtual VersionInfo versionInfo() = 0;
    virtual std::string executablePath() = 0;
    // The address named in the unexpected-error message.
    virtual std::string supportAddress() = 0;
};

}  // namespace divaro
