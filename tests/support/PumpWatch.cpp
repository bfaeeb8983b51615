/*
 * Times the event pump: the constructor starts the clock and installs pumped() as the pump, the
 * destructor removes it, and restart() opens a new window for the count and the longest gap.
 */
#include "PumpWatch.h"

#include "platform/Transport.h"

#include <algorithm>

PumpWatch::PumpWatch()
{
    m_clock.start();
    platform::setEventPump([this] { pumped(); });
}

PumpWatch::~PumpWatch()
{
    platform::setEventPump(nullptr);
}

void PumpWatch::restart()
{
    m_calls = 0;
    m_last = m_clock.elapsed();
    m_longestGap = 0;
}

void PumpWatch::pumped()
{
    // Other threads touch only the atomic counter, leaving the plain members to the thread that
    // made the watch.
    if (std::this_thread::get_id() != m_thread) {
        ++m_foreignCalls;
        return;
    }
    ++m_calls;
    m_longestGap = std::max(m_longestGap, m_clock.elapsed() - m_last);
    m_last = m_clock.elapsed();
}
