#pragma once
// Message boxes: modal to the program, titled "Divaro 2.0". A CR or CR LF in the
// text breaks the line. Escape or the close box answer Cancel where offered.

#include <string>

namespace divaro {

enum class Buttons { Ok, OkCancel, RetryCancel, YesNo };
enum class Icon { None, Information, Exclamation };
enum class Answer { Ok, Cancel, Retry, Yes, No };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer messageBox(const std::string& text, Buttons buttons, Icon icon) = 0;
};

}  // namespace divaro
