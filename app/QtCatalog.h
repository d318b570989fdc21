#pragma once
// Core's message catalog answered by Qt's translators, so one .qm file carries
// the texts of core and of the windows.

#include <QString>
#include <string>
#include <string_view>

#include "core/Messages.h"

class QtCatalog : public divaro::MessageCatalog {
public:
    std::string find(std::string_view context, std::string_view english) const override;
};

// Loads the translation of the user's language from the translations folder
// (none there: the English texts stay) and puts it behind core's catalog.
void UseTranslations(const QString& folder);
