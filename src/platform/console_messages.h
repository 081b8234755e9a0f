// The texts of console command failures, shared by every implementation.
#pragma once

#include <string>

namespace vexmoor {

// Both texts name only the program: its arguments may carry a password (`net use ... pass`).
std::string console_timeout_message(const std::string& program, double timeout_seconds);
std::string console_start_failure_message(const std::string& program);

// Time-outs below zero, and NaN, count as zero: the command gets no time at all.
double clamp_console_timeout(double timeout_seconds);

}  // namespace vexmoor
