#include "ChangeRules.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include "DriveList.h"

namespace divaro {

void onChange(QLineEdit* box, std::function<void()> action)
{
    QObject::connect(box, &QLineEdit::textChanged, box, [action = std::move(action)] { action(); });
}

void onSelect(QRadioButton* option, std::function<void()> action)
{
    QObject::connect(option, &QAbstractButton::toggled, option, [action = std::move(action)](bool on) {
        if (on)
            action();
    });
}

void onClick(QAbstractButton* button, std::function<void()> action)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] { action(); });
}

void onDriveChange(DriveList* list, std::function<void()> action)
{
    QObject::connect(list, &DriveList::driveChanged, list, [action = std::move(action)] { action(); });
}

void setText(QLineEdit* box, const QString& text)
{
    // QLineEdit cuts a text to its maximum length; a value set from code stands whole.
    if (text.size() > box->maxLength())
        box->setMaxLength(int(text.size()));
    box->setText(text);  // emits textChanged only when the text differs
}

void select(QRadioButton* option)
{
    // Auto-exclusive buttons of one parent deselect each other; toggled fires
    // only when the state changes.
    option->setChecked(true);
}

void setDrive(DriveList* list, const QString& driveText)
{
    list->setDrive(driveText);  // emits driveChanged only when the drive differs
}

}  // namespace divaro
