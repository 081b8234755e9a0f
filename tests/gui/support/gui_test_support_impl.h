// Template part of the GUI test helpers.
#pragma once

#include <gtest/gtest.h>
#include <QWidget>

namespace vexmoor::test {

template <typename T>
T* find_named(QWidget* root, const QString& name) {
    T* found = root == nullptr ? nullptr : root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}

}  // namespace vexmoor::test
