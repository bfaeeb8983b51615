#include "StandInDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
constexpr int kStartTimeoutMs = 20000;
constexpr int kCommandTimeoutMs = 10000;
// Values up to exactly 1 MiB are written inline as base64; one byte more and they go to a file.
constexpr qsizetype kInlineBytes = 1024 * 1024; // larger values go to the device in files
// A flood stops within a tick; a burst of many datagrams takes a while.
constexpr int kBurstTimeoutMs = 60000;

// Turns byte values into the script's BYTES: inline base64, or a file for big ones, which
// keeps the script small and quick to read when a test serves catalogues of many MB.
class BytesWriter {
public:
    // Keeps a reference to the temporary folder, so it must not outlive it; the generation goes
    // into each file name so the files of successive scripts never collide.
    BytesWriter(const QTemporaryDir &dir, int generation) : m_dir(dir), m_generation(generation) {}

    QJsonValue operator()(const QByteArray &bytes)
    {
        if (bytes.size() <= kInlineBytes)
            return QJsonObject{{QStringLiteral("b64"), QString::fromLatin1(bytes.toBase64())}};
        // Example: the first large value of generation 3 goes to bytes-3-1.bin, the second to
        // bytes-3-2.bin.
        const QString path = m_dir.filePath(QStringLiteral("bytes-%1-%2.bin").arg(m_generation).arg(++m_files));
        QFile f(path);
        // A failed or short write fails the test and leaves null in the script in place of the
        // value.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            ADD_FAILURE() << "stand-in device: cannot write " << path.toStdString();
            return QJsonValue(QJsonValue::Null);
        }
        return QJsonObject{{QStringLiteral("file"), path}};
    }

    QJsonValue optional(const std::optional<QByteArray> &bytes)
    {
        // An absent value becomes JSON null, unlike empty bytes, which become an inline object
        // with empty base64.
        return bytes ? (*this)(*bytes) : QJsonValue(QJsonValue::Null);
    }

private:
    const QTemporaryDir &m_dir;
    int m_generation;
    int m_files = 0;
};

// The SHAPE keys, added to o.
void addShape(QJsonObject &o, const HttpShape &s, BytesWriter &bytesValue)
{
    o.insert("dripBytesPerSecond", s.dripBytesPerSecond);
    o.insert("dripHeaders", s.dripHeaders);
    // Optional keys are written only when set, so the script can tell an absent limit from zero.
    if (s.hangAfterBytes)
        o.insert("hangAfterBytes", double(*s.hangAfterBytes));
    o.insert("framing", s.framing);
    const GeneratedBody &g = s.generate;
    // Only the Junk and Catalogue kinds write a generate object; any other kind leaves the key
    // out.
    if (g.kind == GeneratedBody::Kind::Junk)
        o.insert("generate", QJsonObject{{"kind", "junk"}, {"size", double(g.size)}, {"fill", bytesValue(g.fill)}});
    else if (g.kind == GeneratedBody::Kind::Catalogue) {
        QJsonObject generate{{"kind", "catalogue"}, {"count", double(g.count)}};
        if (!g.entry.isEmpty())
            generate.insert("entry", bytesValue(g.entry));
        o.insert("generate", generate);
    }
}

QJsonObject shapeJson(const HttpShape &s, BytesWriter &bytesValue)
{
    QJsonObject o;
    addShape(o, s, bytesValue);
    return o;
}

// Every byte-valued field, route bodies and covers included, passes through the same writer, so
// all of a script's side files share one generation and one counter.
QJsonObject toJson(const VirtualDevice &d, BytesWriter &bytesValue)
{
    QJsonObject covers;
    for (auto it = d.covers.cbegin(); it != d.covers.cend(); ++it)
        covers.insert(it.key(), bytesValue(it.value()));
    QJsonObject routes;
    for (auto it = d.routes.cbegin(); it != d.routes.cend(); ++it) {
        const HttpRoute &r = it.value();
        QJsonArray headers;
        // Headers become [name, value] pairs in their iteration order, so repeated names survive;
        // names and values are taken as Latin-1.
        for (const auto &[name, value] : r.headers)
            headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
        QJsonObject route{{"status", r.status},
                          {"body", bytesValue(r.body)},
                          {"headers", headers},
                          {"mode", r.mode},
                          {"delayMs", r.delayMs}};
        if (!r.reason.isEmpty())
            route.insert("reason", r.reason);
        addShape(route, r.shape, bytesValue);
        routes.insert(it.key(), route);
    }
    QJsonObject o{
        {"ip", d.ip},
        {"id", d.id},
        {"name", d.name},
        {"version", d.version},
        {"answersProbe", d.answersProbe},
        {"probeScope", d.probeScope},
        {"answerDelayMs", d.answerDelayMs},
        {"answerRepeat", d.answerRepeat},
        {"roomReply", bytesValue.optional(d.roomReply)},
        {"roomDelayMs", d.roomDelayMs},
        {"cueReply", bytesValue.optional(d.cueReply)},
        {"cueDelayMs", d.cueDelayMs},
        {"httpMode", d.httpMode},
        {"httpDelayMs", d.httpDelayMs},
        {"catalogue", bytesValue(d.catalogue)},
        {"catalogueStatus", d.catalogueStatus},
        {"covers", covers},
        {"coverStatus", d.coverStatus},
        {"postStatus", d.postStatus},
        {"announceReply", bytesValue.optional(d.announceReply)},
        {"announceFirstId", d.announceFirstId},
        {"routes", routes},
        {"catalogueShape", shapeJson(d.catalogueShape, bytesValue)},
        {"coverShape", shapeJson(d.coverShape, bytesValue)},
        {"postShape", shapeJson(d.postShape, bytesValue)},
        {"ftpHome", d.ftpHome},
    };
    // From here on keys appear only when the field is set, non-empty or positive, and are left out
    // of the script otherwise.
    if (d.rawAnswer)
        o.insert("answer", bytesValue(*d.rawAnswer));
    if (d.ftpPassword)
        o.insert("ftpPassword", *d.ftpPassword);
    if (!d.ftpStorReply.isEmpty())
        o.insert("ftpStorReply", d.ftpStorReply);
    if (d.ftpDropAfterBytes)
        o.insert("ftpDropAfterBytes", double(*d.ftpDropAfterBytes));
    if (!d.ftpDropReply.isEmpty())
        o.insert("ftpDropReply", d.ftpDropReply);
    if (d.ftpReadBytesPerSecond > 0)
        o.insert("ftpReadBytesPerSecond", d.ftpReadBytesPerSecond);
    if (!d.ftpDelaysMs.isEmpty()) {
        QJsonObject delays;
        for (auto it = d.ftpDelaysMs.cbegin(); it != d.ftpDelaysMs.cend(); ++it)
            delays.insert(it.key(), it.value());
        o.insert("ftpDelays", delays);
    }
    return o;
}
} // namespace

StandInDevice::StandInDevice(QList<VirtualDevice> devices)
    : m_devices(std::move(devices)), m_dir(std::make_unique<QTemporaryDir>())
{
}

StandInDevice::~StandInDevice()
{
    // Nothing to stop when start() never made a process or it has already exited.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // End of input makes the device stop; SIGTERM and SIGKILL are the fall-backs.
    m_process->closeWriteChannel();
    // Each fall-back gets up to 3 seconds, so a stuck device costs at most about 9 seconds here.
    if (!m_process->waitForFinished(3000)) {
        m_process->terminate();
        if (!m_process->waitForFinished(3000)) {
            m_process->kill();
            m_process->waitForFinished(3000);
        }
    }
}

QString StandInDevice::recordPath() const
{
    return m_dir->filePath(QStringLiteral("record.jsonl"));
}

QString StandInDevice::errorOutput() const
{
    // Empty when the log file cannot be opened, as before start().
    QFile f(m_dir->filePath(QStringLiteral("stderr.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool StandInDevice::writeConfig()
{
    // Example: writing generation 5 deletes bytes-3-*.bin and keeps generation 4's files, which
    // the device may still be reading until it reloads.
    ++m_generation;
    // Files of the generation before last are no longer read by the device.
    for (const QString &old : QDir(m_dir->path()).entryList({QStringLiteral("bytes-%1-*.bin").arg(m_generation - 2)}))
        QFile::remove(m_dir->filePath(old));
    BytesWriter bytesValue(*m_dir, m_generation);
    QJsonArray devices;
    for (const VirtualDevice &d : m_devices)
        devices.append(toJson(d, bytesValue));
    const QJsonObject config{{"generation", m_generation}, {"devices", devices}};
    // QSaveFile writes to a temporary file and renames it on commit(), so the device never reads a
    // half-written script.
    QSaveFile f(m_dir->filePath(QStringLiteral("config.json")));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(config).toJson());
    return f.commit();
}

bool StandInDevice::start()
{
    if (!m_dir->isValid()) {
        ADD_FAILURE() << "stand-in device: no temporary folder";
        return false;
    }
    if (!writeConfig()) {
        ADD_FAILURE() << "stand-in device: cannot write its script";
        return false;
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral("/usr/bin/python3"));
    // python3 -u keeps the output unbuffered, so READY and each answer reach the pipe as soon as
    // they are printed.
    m_process->setArguments({QStringLiteral("-u"), QStringLiteral(ULVO_DEVICE_SCRIPT), QStringLiteral("--config"),
                             m_dir->filePath(QStringLiteral("config.json")), QStringLiteral("--record"), recordPath()});
    // A file, not a pipe: nobody reads the device's log while a test runs.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("stderr.txt")));
    m_process->start();
    if (!m_process->waitForStarted(kStartTimeoutMs)) {
        ADD_FAILURE() << "stand-in device: cannot run /usr/bin/python3: " << m_process->errorString().toStdString();
        return false;
    }
    // An ERROR line or the process exiting ends this wait early, and the device's log goes into
    // the failure message.
    if (!waitForLine("READY", kStartTimeoutMs, nullptr)) {
        ADD_FAILURE() << "stand-in device did not come up:\n" << errorOutput().toStdString();
        return false;
    }
    return true;
}

// Reads lines from the buffered output until one starts with prefix: other lines are dropped, an
// ERROR line ends with false, and line holds the last line read either way, for the caller's
// message. Lines after the match stay in m_stdout for the next wait. The buffer is emptied before
// the deadline is checked, so a line already read still counts after the time is up.
bool StandInDevice::waitForLine(const QByteArray &prefix, int timeoutMs, QByteArray *line)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        qsizetype end;
        while ((end = m_stdout.indexOf('\n')) >= 0) {
            const QByteArray got = m_stdout.left(end).trimmed();
            m_stdout.remove(0, end + 1);
            if (line)
                *line = got;
            if (got.startsWith(prefix))
                return true;
            if (got.startsWith("ERROR"))
                return false;
        }
        const qint64 left = timeoutMs - clock.elapsed();
        // Also false once the process is gone, instead of waiting out the timeout.
        if (left <= 0 || m_process->state() == QProcess::NotRunning)
            return false;
        // Waits in slices of at most 200 ms; e.g. with 450 ms left it waits 200, then checks the
        // buffer and the time again.
        if (m_process->waitForReadyRead(int(std::min<qint64>(left, 200))))
            m_stdout += m_process->readAllStandardOutput();
    }
}

bool StandInDevice::command(const QByteArray &text, const QByteArray &expectedPrefix, int timeoutMs, QByteArray *answer)
{
    // Fails the test at once when start() has not succeeded or the device has exited, with its log
    // attached.
    if (!m_process || m_process->state() != QProcess::Running) {
        ADD_FAILURE() << "stand-in device is not running:\n" << errorOutput().toStdString();
        return false;
    }
    m_process->write(text + '\n');
    m_process->waitForBytesWritten(timeoutMs);
    QByteArray line;
    if (!waitForLine(expectedPrefix, timeoutMs, &line)) {
        // Only the first 60 bytes of the command are quoted, which keeps long base64 payloads out
        // of the message.
        ADD_FAILURE() << "stand-in device refused \"" << text.left(60).toStdString() << "\": " << line.toStdString()
                      << "\n"
                      << errorOutput().toStdString();
        return false;
    }
    if (answer)
        *answer = line;
    return true;
}

bool StandInDevice::update(QList<VirtualDevice> devices)
{
    m_devices = std::move(devices);
    if (!writeConfig()) {
        ADD_FAILURE() << "stand-in device: cannot write its script";
        return false;
    }
    // The expected answer carries the new generation, e.g. RELOADED 5, so the wait is for the
    // reload of this script.
    return command("reload", "RELOADED " + QByteArray::number(m_generation), kCommandTimeoutMs);
}

bool StandInDevice::sendDatagram(const QString &fromIp, const QString &toIp, quint16 toPort, const QByteArray &data)
{
    const QByteArray text =
        "send " + fromIp.toLatin1() + ' ' + toIp.toLatin1() + ' ' + QByteArray::number(toPort) + ' ' + data.toBase64();
    return command(text, "SENT", kCommandTimeoutMs);
}

bool StandInDevice::sendBurst(const QString &fromIp, const QString &toIp, quint16 toPort, int count,
                              const QByteArray &data)
{
    const QByteArray text = "burst " + fromIp.toLatin1() + ' ' + toIp.toLatin1() + ' ' + QByteArray::number(toPort) +
                            ' ' + QByteArray::number(count) + ' ' + data.toBase64();
    // A burst waits with the long timeout, since a burst of many datagrams takes a while.
    return command(text, "BURST", kBurstTimeoutMs);
}

bool StandInDevice::startFlood(const QString &fromIp, const QString &toIp, quint16 toPort, int perSecond,
                               double seconds, const QByteArray &data)
{
    const QByteArray text = "flood " + fromIp.toLatin1() + ' ' + toIp.toLatin1() + ' ' + QByteArray::number(toPort) +
                            ' ' + QByteArray::number(perSecond) + ' ' + QByteArray::number(seconds) + ' ' +
                            data.toBase64();
    return command(text, "FLOODING", kCommandTimeoutMs);
}

bool StandInDevice::stopFloods(qint64 *sent)
{
    QByteArray line;
    if (!command("unflood", "UNFLOODED", kCommandTimeoutMs, &line))
        return false;
    if (sent)
        *sent = line.mid(int(sizeof "UNFLOODED")).toLongLong();
    return true;
}

// Const, but advances the mutable read offset and cache: each call reads only the bytes appended
// since the last one and adds their whole lines to the records kept so far. Lines that do not
// parse as a JSON object are skipped. With no file or nothing new, the records already read are
// returned.
QList<QJsonObject> StandInDevice::received() const
{
    QFile f(recordPath());
    if (f.open(QIODevice::ReadOnly) && f.size() > m_recordOffset && f.seek(m_recordOffset)) {
        m_partialLine += f.readAll();
        m_recordOffset = f.pos();
        qsizetype start = 0;
        qsizetype end;
        // Only whole lines: the device may be writing the next one right now.
        while ((end = m_partialLine.indexOf('\n', start)) >= 0) {
            const QJsonDocument doc = QJsonDocument::fromJson(m_partialLine.mid(start, end - start));
            if (doc.isObject())
                m_records.append(doc.object());
            start = end + 1;
        }
        // Keeps the unfinished tail, which a later read completes.
        m_partialLine.remove(0, start);
    }
    return m_records;
}

QList<QJsonObject> StandInDevice::received(const QString &kind) const
{
    QList<QJsonObject> out;
    // Filters over the whole history, not just what is new since the last call.
    for (const QJsonObject &r : received())
        if (r.value(QStringLiteral("kind")).toString() == kind)
            out.append(r);
    return out;
}

QList<QJsonObject> StandInDevice::received(const QString &kind, const QString &event) const
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : received(kind))
        if (r.value(QStringLiteral("event")).toString() == event)
            out.append(r);
    return out;
}

// The condition is checked before the deadline, so even a timeout of 0 evaluates it once; between
// checks, events are processed so the program under test can run in this thread, then it sleeps 10
// ms.
bool StandInDevice::waitFor(const std::function<bool(const QList<QJsonObject> &)> &condition, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (condition(received()))
            return true;
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

bool StandInDevice::waitForCount(const QString &kind, int count, int timeoutMs) const
{
    return waitFor(
        [&](const QList<QJsonObject> &records) {
            // Counts matching records across the whole history, so records from earlier in the
            // test count too.
            return std::count_if(records.begin(), records.end(), [&](const QJsonObject &r) {
                       return r.value(QStringLiteral("kind")).toString() == kind;
                   }) >= count;
        },
        timeoutMs);
}

QByteArray StandInDevice::bytes(const QJsonValue &value)
{
    // toLatin1 maps each character below 256 to the byte of the same value; characters above that
    // become '?'.
    return value.toString().toLatin1();
}

QStringList StandInDevice::headers(const QJsonObject &record, const QString &name)
{
    QStringList out;
    // Each header is a [name, value] array; names match case-insensitively, and all values are
    // kept in record order.
    for (const QJsonValue &h : record.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            out.append(pair.at(1).toString());
    }
    return out;
}

QString StandInDevice::header(const QJsonObject &record, const QString &name)
{
    const QStringList all = headers(record, name);
    return all.isEmpty() ? QString() : all.first();
}

QJsonObject StandInDevice::part(const QJsonObject &httpRecord, const QString &name)
{
    // The first part with that name; an empty object when there is none or the record has no
    // parts.
    for (const QJsonValue &p : httpRecord.value(QStringLiteral("parts")).toArray())
        if (p.toObject().value(QStringLiteral("name")).toString() == name)
            return p.toObject();
    return {};
}
