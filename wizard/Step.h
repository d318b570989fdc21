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
inline constexpr int StepCount = static_cast<int>(Step::Progress) + 1;  // the last step above

// What a page's hook asks of the step machine. The machine looks the step up in
// its table: Next goes to the row's next step, Away to the row's away step (shown
// as if reached by Back).
enum class Turn {
    Stay,  // the page stays (or, on entering, shows)
    Next,  // on at once, as if Next were clicked
    Away,  // to the row's away step
    End,   // the program ends
};
