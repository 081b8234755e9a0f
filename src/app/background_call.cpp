// Handing calls back to the window's thread.
#include "app/background_call.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>

namespace vexmoor {

void post_to_window(QPointer<QObject> receiver, std::function<void()> call, FailureReport report) {
    QCoreApplication* qapp = QCoreApplication::instance();
    if (qapp == nullptr) {
        return;  // the program is ending: nobody is left to tell
    }
    // The application object is the context, not the receiver: the receiver may be deleted on
    // the window's thread while this runs elsewhere; the guard is read only over there.
    QMetaObject::invokeMethod(
        qapp,
        [receiver, call = std::move(call), report = std::move(report)] {
            if (!receiver) {
                return;
            }
            try {
                call();
            } catch (...) {
                const std::string text = current_failure_text();
                try {
                    if (report) {
                        report(text);
                        return;
                    }
                } catch (...) {
                }
                // Nowhere else to say it: the program's error stream.
                std::fprintf(stderr, "Vexmoor Drive: %s\n", text.c_str());
            }
        },
        Qt::QueuedConnection);
}

}  // namespace vexmoor
