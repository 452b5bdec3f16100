// The anti-freeze's Qt dispatch handles pending events on the application's
// thread only.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <thread>

#include "common/QtApp.h"
#include "platform/ui/EventDispatch.h"

TEST(EventDispatch, DispatchesOnTheApplicationThreadOnly)
{
    EnsureQtApp();
    std::atomic<int> fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    std::thread worker([] { platform::DispatchQtEvents(0); });
    worker.join();
    EXPECT_EQ(fired, 0);
    platform::DispatchQtEvents(100);
    EXPECT_EQ(fired, 1);
}
