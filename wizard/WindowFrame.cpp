/*
 * Gives the wizard and the join window the same shell. SetUpWindow and AddLogo run while a window
 * is being built; FrameKey is called later, from the window's keyPressEvent, and its result tells
 * the caller whether the key is used up or must go on to QWidget. No state is kept here, so the
 * order of the two building calls is up to the window.
 */
#include "WindowFrame.h"

#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "platform/Version.h"
#include "widgets/Fonts.h"
#include "widgets/FormTable.h"

namespace divaro {

void SetUpWindow(QWidget* window, const char* name)
{
    QFont font = FormFont("MS Sans Serif", 8.25);
    // The stand-in face runs wider than the one the captions were fitted to.
    font.setStretch(92);
    window->setFont(font);
    window->setObjectName(name);
    window->setWindowTitle(QString::fromUtf8(version::ProductName));
    QIcon icon(":/divaro/divaro.png");
    icon.addFile(":/divaro/divaro-48.png");
    window->setWindowIcon(icon);
    window->setFixedSize(form::Px(6480), form::Px(4290));
}

QLabel* AddLogo(QWidget* window)
{
    auto* logo = new QLabel(window);
    logo->setObjectName("picLogo");
    logo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    logo->setLineWidth(2);
    // A screen scaled beyond 1 gets the picture drawn at twice the size, not enlarged.
    const QSize size = QPixmap(":/divaro/logo.png").size();
    QIcon picture(":/divaro/logo.png");
    picture.addFile(":/divaro/logo@2x.png");
    logo->setPixmap(picture.pixmap(size, window->devicePixelRatioF()));
    // The frame takes its width from inside the label, on both sides, so the label must be that
    // much larger than the picture or the edges would be cut.
    const int border = 2 * logo->frameWidth();
    logo->setGeometry(form::Px(120), form::Px(120), size.width() + border, size.height() + border);
    return logo;
}

bool FrameKey(QKeyEvent* event, QPushButton* defaultButton, QPushButton* cancelButton)
{
    // Ctrl, Alt or Meta leaves the key to others. The keypad flag has to pass, since Qt sets it
    // for the Enter of the number pad.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (defaultButton->isVisible() && defaultButton->isEnabled())
            defaultButton->click();
        // Enter is used up even when the default button is hidden or disabled and nothing was
        // clicked.
        event->accept();
        return true;
    case Qt::Key_Escape:
        if (cancelButton->isEnabled())
            cancelButton->click();
        event->accept();
        return true;
    default:
        return false;
    }
}

}  // namespace divaro
