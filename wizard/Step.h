#pragma once
// The steps of the wizard, in the order Next walks them; each shows one page.

enum class Step {
    Welcome,     // picWelcome
    FileName,    // picFTSName
    PieceSize,   // picFTSOptions
    OutputName,  // picFTSScript
    Recombine,   // picRecombining
    Summary,     // picFinish
    Progress,    // picDONE: the split, then Done
};
