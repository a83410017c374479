// A GoogleTest environment that gives a test program the application object
// that QProcess, QNetworkAccessManager and event loops want.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace rozsyl::test {

class QtApplication : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "rozsyl_test";
        static char* argv[] = {name, nullptr};
        app_ = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QCoreApplication* app_ = nullptr;
};

}  // namespace rozsyl::test

// One per test program: include this header from exactly one of its files.
[[maybe_unused]] inline const auto* const kRozsylQtApp =
    ::testing::AddGlobalTestEnvironment(new rozsyl::test::QtApplication);
