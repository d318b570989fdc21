#pragma once
// The version line of the About box.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

#include "platform/Platform.h"

// "Version 3.05.0007 (5/6/97 14:05 - 4096 bytes.)": the minor number padded to two
// digits, the revision to four, the file's last change in the locale's short date
// and a 24-hour time, and its length. What cannot be read is left out.
QString VersionLine(const divaro::VersionInfo& version, const std::optional<QDateTime>& modified,
                    const std::optional<std::int64_t>& length, const QLocale& locale);

// The same for the program's own file, in the system's locale and local time.
QString VersionLine(const divaro::VersionInfo& version, const divaro::FileStamp& stamp);
