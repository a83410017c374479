// Answering a modal dialog from the event loop: the test starts the call that
// shows it, and the answer runs once the dialog is up.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

namespace rozsyl::test {

// Runs `act` on the dialog of type T once it is shown modally.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

}  // namespace rozsyl::test
