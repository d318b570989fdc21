// The version line and the splash setting.

#include <gtest/gtest.h>

#include "about/SplashSetting.h"
#include "about/VersionLine.h"
#include "tests/support/ScriptedPlatform.h"

namespace {

divaro::VersionInfo Version(int major, int minor, int revision)
{
    divaro::VersionInfo version;
    version.major = major;
    version.minor = minor;
    version.revision = revision;
    return version;
}

}  // namespace

TEST(VersionLine, PadsTheNumbersAndShowsTheFilesDateAndLength)
{
    // Fixed locales keep the expected lines independent of the machine's own settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // May 6 tells the orders apart: 5/6/97 puts the month first, 06.05.97 the day.
    const QDateTime may6(QDate(1997, 5, 6), QTime(14, 5));
    struct Case {
        divaro::VersionInfo version;
        std::optional<QDateTime> modified;
        std::optional<std::int64_t> length;
        QLocale locale;
        QString line;
    };
    // The minor number is padded to two digits and the revision to four, but longer ones stay
    // whole, as 123 and 12345 show. The hour runs to 24 even in the US locale. 3000000000 is past
    // 32 bits and gets no grouping marks. A missing date or length drops out with its dash, and
    // the brackets go when both are missing.
    const std::vector<Case> cases = {
        {Version(3, 5, 7), may6, 4096, us, "Version 3.05.0007 (5/6/97 14:05 - 4096 bytes.)"},
        {Version(3, 123, 7), may6, 4096, us, "Version 3.123.0007 (5/6/97 14:05 - 4096 bytes.)"},
        {Version(2, 0, 12345), may6, 4096, us, "Version 2.00.12345 (5/6/97 14:05 - 4096 bytes.)"},
        {Version(3, 5, 7), QDateTime(QDate(1997, 5, 6), QTime(21, 30)), 4096, us,
         "Version 3.05.0007 (5/6/97 21:30 - 4096 bytes.)"},
        {Version(3, 5, 7), may6, 4096, german, "Version 3.05.0007 (06.05.97 14:05 - 4096 bytes.)"},
        {Version(3, 5, 7), may6, 3000000000LL, us, "Version 3.05.0007 (5/6/97 14:05 - 3000000000 bytes.)"},
        {Version(3, 5, 7), std::nullopt, 4096, us, "Version 3.05.0007 (4096 bytes.)"},
        {Version(3, 5, 7), may6, std::nullopt, us, "Version 3.05.0007 (5/6/97 14:05)"},
        {Version(3, 5, 7), std::nullopt, std::nullopt, us, "Version 3.05.0007"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VersionLine(c.version, c.modified, c.length, c.locale), c.line);
    }
}

TEST(SplashSetting, OnlyAStoredFalseKeepsTheBoxAway)
{
    struct Case {
        std::optional<std::string> stored;
        bool due;
    };
    // The match is exact: "false" in small letters, an empty text and an unknown word still show
    // the box.
    for (const Case& c : {Case{std::nullopt, true}, Case{"True", true}, Case{"False", false},
                          Case{"false", true}, Case{"", true}, Case{"maybe", true}}) {
        // A new platform for each case, so no setting carries over.
        divaro::ScriptedPlatform platform;
        // nullopt leaves the key out altogether, which is a different case from storing an empty
        // text.
        if (c.stored)
            platform.settings["Current Version/ShowSplash"] = *c.stored;
        EXPECT_EQ(SplashDue(platform), c.due) << c.stored.value_or("(none)");
    }
}
