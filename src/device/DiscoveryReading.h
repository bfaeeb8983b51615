#pragma once

#include "device/UlvoDevice.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QtGlobal>

// What the client takes as an answer to its probe: a datagram that begins "ULVOSYSTEM"
// (case-sensitive, at the very start). Anything else on the socket is someone else's
// traffic or junk.
bool isDiscoveryAnswer(const QByteArray &datagram);

// The reading phase after one probe: up to 15 reads of at most 100 ms each, and at most
// 15 x 100 ms of listening from the probe. A read is used by a wait that brings nothing,
// by an answer and by a failed read; a datagram that is no answer uses none, so a burst of
// junk cannot crowd the device out, and the deadline keeps a steady flood from holding the
// window longer. Time spent on an answer (listing the device, its catalogue, a message)
// is set aside: it moves the deadline, so answers queued meanwhile are still read.
// A device answers a probe once: a sender's answers after its first in the phase use no
// read and are dropped, so one host that sends a crowd of answers cannot use up the reads
// of the devices behind it (its first answer counts like any other).
// Times are milliseconds of one monotonic clock.
class DiscoveryReading {
public:
    static constexpr int kReads = UlvoDevice::kDiscoveryReads;
    static constexpr int kReadMs = UlvoDevice::kDiscoveryReadMs;

    explicit DiscoveryReading(qint64 probeSentMs) : m_deadlineMs(probeSentMs + qint64(kReads) * kReadMs) {}

    // True once every read is used or the deadline has come.
    bool over(qint64 nowMs) const { return m_readsLeft <= 0 || nowMs >= m_deadlineMs; }
    // How long the next wait may last: one read's time, never past the deadline.
    int waitMs(qint64 nowMs) const;
    // A wait brought nothing, an answer came, or the read failed.
    void readUsed() { --m_readsLeft; }
    // Time spent handling an answer, not listening.
    void setAside(qint64 ms);
    // True for the first answer of this sender (its address) in the phase, which is noted;
    // false for every later one, which is to be dropped without using a read.
    bool firstAnswerFrom(const QString &sender);

    int readsLeft() const { return m_readsLeft; }
    qint64 deadlineMs() const { return m_deadlineMs; }

private:
    qint64 m_deadlineMs;
    int m_readsLeft = kReads;
    // At most one per read, so never more than kReads.
    QSet<QString> m_senders;
};
