#include "Page.h"

#include <QLineEdit>
#include <QRadioButton>

#include "widgets/FormTable.h"

Page::Page(const char* name, QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    setGeometry(divaro::form::Twips(2040, 120, 4335, 3495));
    hide();
}

Turn Page::enter(divaro::SplitJob&) { return Turn::Stay; }
Turn Page::entered(divaro::SplitJob&) { return Turn::Stay; }
void Page::enterBack(divaro::SplitJob&) {}
bool Page::leave(divaro::SplitJob&) { return true; }
void Page::leaveBack(divaro::SplitJob&) {}

// A page that comes up takes the focus: its chosen option or its name box, else
// the window itself. So Enter goes on with Next, and the focus never drifts from
// a hidden page to a button of the frame, where Enter would click that button.
void Page::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    for (QRadioButton* option : findChildren<QRadioButton*>()) {
        if (option->isChecked() && option->isEnabled()) {
            option->setFocus();
            return;
        }
    }
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        if (!box->isReadOnly()) {
            box->setFocus();
            return;
        }
    }
    window()->setFocus();
}

QString TrimBlanks(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return QString::fromStdString(text.substr(first, text.find_last_not_of(' ') - first + 1));
}
