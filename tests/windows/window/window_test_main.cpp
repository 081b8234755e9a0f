// main() of the window tests under Wine: the server's address from the command line, Qt's
// offscreen platform, one QApplication.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <cstring>
#include <iostream>

#include "ui/style.h"
#include "window/server_arguments.h"

namespace vexmoor::test {
namespace {
// Fills one shared object from the command line and the password file, then runs the tests, which
// read it through server_arguments(). It must be complete before RUN_ALL_TESTS. Bad usage or an
// unreadable password file ends the program with 64 before any test starts.
ServerArguments arguments;
}

const ServerArguments& server_arguments() {
    return arguments;
}

}  // namespace vexmoor::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    using vexmoor::test::arguments;
    std::string password_file;
    // InitGoogleTest has already taken its own flags out of argv, so what is left is read as pairs
    // of name and value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--storage-url") {
            arguments.storage_url = value;
        } else if (name == "--ca-file") {
            arguments.ca_file = value;
        } else if (name == "--user") {
            arguments.user = value;
        } else if (name == "--password-file") {
            password_file = value;
        } else {
            std::cerr << "unknown argument " << name << '\n';
            return 64;
        }
    }
    if (arguments.storage_url.empty() || password_file.empty()) {
        std::cerr << "usage: " << argv[0]
                  << " --storage-url URL --ca-file PEM --user NAME --password-file FILE\n";
        return 64;
    }
    // QApplication picks its platform plugin while it is constructed, so this has to come first. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QFile secret(QString::fromStdString(password_file));
    if (!secret.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << password_file << '\n';
        return 64;
    }
    // Only the first line counts, and trimming removes its line ending, which would otherwise
    // become part of the password.
    arguments.password = secret.readLine().trimmed().toStdString();
    vexmoor::ui::configure_style(app);
    return RUN_ALL_TESTS();
}
