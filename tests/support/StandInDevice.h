#pragma once
// Driver for the stand-in device (tests/device/standin_device.py): starts it for one test,
// scripts its virtual devices and reads back what they received.
//
// The device binds the fixed ports 6677, 80 and 21, so it runs only inside a network
// namespace of its own: tests that use it are declared with ulvo_add_gtest(... NETNS).
//
//     VirtualDevice sala;                        // 127.0.0.1, "ULVOSYSTEM;A7;3;Sala"
//     sala.catalogue = R"([{"id": "1", ...}])";
//     StandInDevice device({sala});
//     ASSERT_TRUE(device.start());
//     ... the code under test talks to 127.0.0.1 ...
//     const QJsonObject get = device.received("http").first();
//     EXPECT_EQ(StandInDevice::header(get, "Accept"), "text/html, */*");
//
// Records are JSON objects, one per event, in the order the device saw them; the keys are
// listed at the top of standin_device.py. Byte fields ("data", "body", "raw", "decoded")
// hold one character per byte: read them with StandInDevice::bytes().

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

// A fixed answer for one HTTP path (the query is ignored); it wins over the device's services.
struct HttpRoute {
    int status = 200;
    QString reason; // empty: the standard phrase of the status ("Not Found")
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra answer headers, e.g. {"Location", "/x"}
    QString mode = QStringLiteral("normal");      // "normal", "hang" or "drop" (see VirtualDevice)
    int delayMs = 0;
};

// One Ulvo device as the stand-in plays it. Every member has a working default.
struct VirtualDevice {
    // Address: 127.0.0.1, another 127.x.y.z, or e.g. 10.77.0.2 (added to lo with /24, so
    // 10.77.0.255 is that little network's broadcast address).
    QString ip = QStringLiteral("127.0.0.1");

    // Discovery: the answer to "TOC-TOC" is "ULVOSYSTEM;" id ";" version ";" name (UTF-8),
    // or rawAnswer when set. It goes to the probe's sender, from ip, answerRepeat times.
    QString id = QStringLiteral("A7");
    QString name = QStringLiteral("Sala");
    QString version = QStringLiteral("3");
    std::optional<QByteArray> rawAnswer;
    bool answersProbe = true;
    // "any": answer every probe not sent to another device's own address; "subnet": only
    // probes to 255.255.255.255 and to x.y.z.255 of ip's /24.
    QString probeScope = QStringLiteral("any");
    int answerDelayMs = 0;
    int answerRepeat = 1;

    // Upload negotiation over UDP: the reply to "NEED_UPLOAD;..." (e.g. "OK_FTP;C:\\Ulvo\\In",
    // "KO_FTP") and to "CREATE_CUE;..." (e.g. "OK_CUE;/media/Album/Album.cue"); none: silence.
    std::optional<QByteArray> roomReply;
    int roomDelayMs = 0;
    std::optional<QByteArray> cueReply;
    int cueDelayMs = 0;

    // HTTP on port 80. httpMode: "normal"; "hang" (reads the request, never answers);
    // "drop" (reads the request, closes the connection without an answer); "off" (nothing
    // listens, so connections are refused).
    QString httpMode = QStringLiteral("normal");
    int httpDelayMs = 0;         // pause before every answer
    QByteArray catalogue = "[]"; // GET /ulvo/desk/movie_list.php
    int catalogueStatus = 200;
    QMap<QString, QByteArray> covers; // GET /ulvo/img/repo/norm/<name>; missing: 404
    int coverStatus = 200;
    int postStatus = 200;                    // both multipart posts
    std::optional<QByteArray> announceReply; // GET /ulvo/desk/movie_uploaded.php
    int announceFirstId = 1001;              // without announceReply: "Upload OK ID[<n>]"
    QMap<QString, HttpRoute> routes;         // path -> fixed answer

    // FTP on port 21, account "ADM": served when ftpHome (the login folder) is set. The
    // password defaults to ULVO_FTP_PASSWORD, else "dadezoz". ftpStorReply (e.g.
    // "552 Disk full") refuses every STOR with that reply.
    QString ftpHome;
    std::optional<QString> ftpPassword;
    QString ftpStorReply;
};

class StandInDevice {
public:
    explicit StandInDevice(QList<VirtualDevice> devices = {VirtualDevice{}});
    ~StandInDevice(); // stops the process
    StandInDevice(const StandInDevice &) = delete;
    StandInDevice &operator=(const StandInDevice &) = delete;

    // Starts the process and waits until every socket is bound. On failure adds a test
    // failure holding the device's error output and returns false: ASSERT_TRUE(d.start()).
    [[nodiscard]] bool start();

    // Replaces the script while running; returns once the device has taken it (devices
    // may be added or removed). Adds a test failure and returns false when it was refused.
    [[nodiscard]] bool update(QList<VirtualDevice> devices);
    const QList<VirtualDevice> &devices() const { return m_devices; }

    // Sends one datagram from fromIp's port 6677 when that is a device, else from a free
    // port of fromIp (added to lo when missing): late answers, foreign datagrams, noise.
    [[nodiscard]] bool sendDatagram(const QString &fromIp, const QString &toIp, quint16 toPort, const QByteArray &data);

    // Everything recorded so far, in order; or only the records of one kind
    // ("udp", "udp_sent", "http", "ftp", "control").
    QList<QJsonObject> received() const;
    QList<QJsonObject> received(const QString &kind) const;

    // Polls the records (processing Qt events meanwhile) until condition holds; false
    // after timeoutMs.
    bool waitFor(const std::function<bool(const QList<QJsonObject> &)> &condition, int timeoutMs = 5000) const;
    // Waits until at least count records of kind exist.
    bool waitForCount(const QString &kind, int count, int timeoutMs = 5000) const;

    // The device's standard error output so far (Python tracebacks, FTP server log).
    QString errorOutput() const;
    QString recordPath() const;

    // The bytes of a byte field of a record (one character per byte).
    static QByteArray bytes(const QJsonValue &value);
    // The first header of that name (case-insensitive) of an "http" record or of a part;
    // empty when there is none.
    static QString header(const QJsonObject &record, const QString &name);
    // All headers of that name, in order.
    static QStringList headers(const QJsonObject &record, const QString &name);
    // The first part of that name of a multipart post; empty when there is none.
    static QJsonObject part(const QJsonObject &httpRecord, const QString &name);

private:
    bool writeConfig();
    bool waitForLine(const QByteArray &prefix, int timeoutMs, QByteArray *line);
    bool command(const QByteArray &text, const QByteArray &expectedPrefix, int timeoutMs);

    QList<VirtualDevice> m_devices;
    int m_generation = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_stdout;

    // Records already read, and how far the record file has been read.
    mutable QList<QJsonObject> m_records;
    mutable qint64 m_recordOffset = 0;
    mutable QByteArray m_partialLine;
};
