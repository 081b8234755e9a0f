// main() of every window test: the offscreen platform unless told otherwise, one QApplication.
#include <gtest/gtest.h>
#include <QApplication>

#include "ui/style.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    vexmoor::ui::configure_style(app);
    return RUN_ALL_TESTS();
}
