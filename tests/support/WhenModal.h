#pragma once
// Acting on a modal window once it is up, and finding a control of a window.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Acts once on the modal window of that name when an event loop finds it up.
class WhenModal {
public:
    WhenModal(const QString& name, std::function<void(QWidget*)> action)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this, name, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->objectName() == name && !fired_) {
                fired_ = true;
                timer_.stop();
                action(modal);
            }
        });
        timer_.start();
    }
    bool fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

template <typename Control>
Control* child(QWidget* window, const char* name)
{
    return window->findChild<Control*>(QString::fromLatin1(name));
}
