#pragma once
// The real platform for the window benchmarks: a message is printed and answered
// Cancel instead of waiting for a click that never comes.

#include <iostream>
#include <string>

#include "widgets/QtPlatform.h"

class BenchPlatform : public divaro::QtPlatform {
public:
    explicit BenchPlatform(std::string commandLine) : QtPlatform(std::move(commandLine)) { use(dialogs_); }

private:
    struct : divaro::Dialogs {
        divaro::Answer messageBox(const std::string& text, divaro::Buttons, divaro::Icon) override
        {
            std::cerr << text << "\n";
            return divaro::Answer::Cancel;
        }
    } dialogs_;
};
