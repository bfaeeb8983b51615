/*
 * Counts one discovery window's reads and time, and remembers its senders.
 */
#include "device/DiscoveryReading.h"

#include <algorithm>

bool isDiscoveryAnswer(const QByteArray &datagram)
{
    static const QByteArray tag = UlvoDevice::kAnswerTag.toLatin1();
    return datagram.startsWith(tag);
}

int DiscoveryReading::waitMs(qint64 nowMs) const
{
    // With the deadline 1500 ms after the probe and the clock at 1450, the wait is 50; past the
    // deadline it is 0.
    return int(std::clamp<qint64>(m_deadlineMs - nowMs, 0, kReadMs));
}

void DiscoveryReading::setAside(qint64 ms)
{
    if (ms > 0)
        m_deadlineMs += ms;
}

bool DiscoveryReading::firstAnswerFrom(const QString &sender)
{
    if (m_senders.contains(sender))
        return false;
    m_senders.insert(sender);
    return true;
}
