// A probe for start-up measurements: once the watched window has painted
// for the first time and its picture has been handed to the platform, prints
// "first-paint NS" (the steady clock, CLOCK_MONOTONIC on Linux, in
// nanoseconds) on standard output and ends the event loop. Used by the demo
// entry when WEATHER_DEMO_FIRST_PAINT=quit and by the bare window of
// tools/bench-start, so that both are timed at the same point.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>

class TFirstPaintProbe : public QObject {
public:
    explicit TFirstPaintProbe(QObject& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // The paint event comes before the painting and the flush to the
            // screen; a zero timer fires after both.
            QTimer::singleShot(0, this, [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first-paint %lld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool FSeen = false;
};
