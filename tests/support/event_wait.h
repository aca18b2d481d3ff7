// Waiting in a test for what the event loop and the kernel's idle dispatch bring about.
#pragma once

#include <chrono>
#include <functional>

namespace CvTest {

// Runs Qt's events and the kernel's pending message queues until `done` answers true (true), or
// `limit` passes (false).
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace CvTest
