#pragma once
// Forms as data: each control of a window is one row (kind, object name,
// position and size in twips, caption, the member it binds to), and one helper
// makes the controls and checks every binding.

#include <QFont>
#include <QRect>
#include <QWidget>
#include <functional>
#include <initializer_list>

namespace divaro::form {

// Twips to pixels: 15 to the pixel.
int Px(int twips);
QRect Twips(int left, int top, int width, int height);

enum class Kind {
    Label,      // text wrapping at blanks, top left
    Caption,    // one line of text, centred vertically
    Number,     // a sunken, right-aligned figure
    ReadOnly,   // a line box the user cannot edit
    Text,       // a line box
    Button,     // a command button
    Check,      // a check box
    Option,     // an option button
    Group,      // a frame with a caption
    Separator,  // an etched rule
    Line,       // a plain rule
    Progress,   // a bar without text
    Custom,     // made by the form's own maker
};

// Where a made control lands: a member pointer of the control's type.
class Binding {
public:
    Binding() = default;
    template <typename T>
    Binding(T*& member) : slot_(&member), assign_(&assign<T>)
    {
    }
    bool empty() const { return !assign_; }
    // False when the control is not of the member's type.
    bool bind(QWidget* control) const { return !assign_ || assign_(slot_, control); }

private:
    template <typename T>
    static bool assign(void* slot, QWidget* control)
    {
        T*& member = *static_cast<T**>(slot);
        member = qobject_cast<T*>(control);
        return member != nullptr;
    }
    void* slot_ = nullptr;
    bool (*assign_)(void*, QWidget*) = nullptr;
};

struct Control {
    Kind kind;
    const char* name;
    int left, top, width, height;  // twips
    const char* text = "";         // UTF-8; marked QT_TR_NOOP in the form's class, translated there
    Binding bind = {};
    const char* parent = nullptr;  // an earlier row of the table; nullptr: the form itself
    Qt::Alignment align = Qt::AlignLeft;
    const QFont* font = nullptr;  // nullptr: the parent's
};

// Makes a Custom control for its row, as a child of parent.
using Maker = std::function<QWidget*(const Control& row, QWidget* parent)>;

// Makes every control of the table on form, in order, and binds the members.
// Captions are translated in the context of the form's class.
// A binding that fails (a wrong type, an unknown parent) stops the program.
void Build(QWidget* form, std::initializer_list<Control> table, const Maker& custom = {});

}  // namespace divaro::form
