// A test fixture that runs its body with the process's time zone set to Europe/Berlin (winter
// UTC+1, summer UTC+2) and puts the previous zone back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vexmoor::test {

class BerlinTimeTest : public ::testing::Test {
  protected:
#ifdef _WIN32
    // Windows takes the zone from the system: the Windows tests start these programs under a
    // Wine whose zone is Europe/Berlin. The C runtime would read a TZ variable as a zone of its
    // own (and with US summer-time rules), so it is taken away.
    void SetUp() override {
        ::_putenv("TZ=");
        ::_tzset();
    }
    void TearDown() override {}
#else
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) {
            previous_ = tz;
        }
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
#endif

  private:
    std::optional<std::string> previous_;
};

}  // namespace vexmoor::test
