#pragma once
// What the wizard and the join window share of their frame: font, title, icon
// and size, the picture at the left, and the keys of the default and cancel buttons.

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace divaro {

// Font, object name, the product's title, the icon and the fixed size of a window.
void SetUpWindow(QWidget* window, const char* name);
// The picture at the left, sized to its bitmap inside a sunken border.
QLabel* AddLogo(QWidget* window);
// A key no control took: Enter is the default button's, Escape the cancel
// button's (a focused button takes Enter itself). False for any other key.
bool FrameKey(QKeyEvent* event, QPushButton* defaultButton, QPushButton* cancelButton);

}  // namespace divaro
