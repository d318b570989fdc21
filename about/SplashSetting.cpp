/*
 * Keeps the choice as one text entry; an empty optional differs from "False", so without a stored
 * value the box is due.
 */
#include "SplashSetting.h"

#include "platform/Platform.h"

namespace {
const char* const Section = "Current Version";
const char* const Key = "ShowSplash";
}  // namespace

bool SplashDue(divaro::Platform& platform)
{
    return platform.settings().readSetting(Section, Key) != std::optional<std::string>("False");
}

void StoreDontShowSplash(divaro::Platform& platform, bool dontShow)
{
    platform.settings().writeSetting(Section, Key, dontShow ? "False" : "True");
}
