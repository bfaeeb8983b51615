#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <thread>

// Installs an event pump for the life of the object and notes how the waiting code called
// it: how often, and the longest time between two calls (the first gap counts from the
// watch's start or restart). Calls from a thread other than the one that made the watch
// are counted apart and change nothing else.
class PumpWatch {
public:
    PumpWatch();
    ~PumpWatch();
    PumpWatch(const PumpWatch &) = delete;
    PumpWatch &operator=(const PumpWatch &) = delete;

    // Counts the calls and the gaps from now on; foreignCalls() keeps counting.
    void restart();
    int calls() const { return m_calls; }
    qint64 longestGapMs() const { return m_longestGap; }
    // Calls from other threads since the watch was made.
    int foreignCalls() const { return m_foreignCalls.load(); }

private:
    void pumped();

    const std::thread::id m_thread = std::this_thread::get_id();
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longestGap = 0;
    int m_calls = 0;
    std::atomic<int> m_foreignCalls = 0;
};
