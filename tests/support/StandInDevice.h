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

// A body the device makes while it sends it, never held whole: junk bytes, or a valid
// JSON catalogue of many entries. Its Content-Length is known beforehand.
struct GeneratedBody {
    enum class Kind { None, Junk, Catalogue };
    Kind kind = Kind::None;
    qint64 size = 0;       // Junk: this many bytes of fill, repeated
    QByteArray fill = "x"; //
    qint64 count = 0;      // Catalogue: a JSON array of count entries, each the entry text
    QByteArray entry;      // with every "{i}" replaced by 1..count; empty: a full entry
                           // with id "{i}" and title "Film {i}"
    static GeneratedBody junk(qint64 size, QByteArray fill = "x") { return {Kind::Junk, size, std::move(fill), 0, {}}; }
    static GeneratedBody catalogue(qint64 count, QByteArray entry = {})
    {
        return {Kind::Catalogue, 0, "x", count, std::move(entry)};
    }
};

// How an HTTP answer goes out. The default is plain: all at once, with Content-Length.
// A shaped answer ends with an "http_sent" record: "bodyBytes" handed to the system,
// "length", "outcome" ("complete", "hang", "client_gone", "stopped").
struct HttpShape {
    int dripBytesPerSecond = 0;                 // the body at this pace (pieces of rate/10 bytes)
    bool dripHeaders = false;                   // the status line and headers drip too
    std::optional<qint64> hangAfterBytes;       // send the head and this many body bytes, then
                                                // nothing more until the device stops (0: hang
                                                // right after the headers)
    QString framing = QStringLiteral("length"); // "length", "close" (no length; the end
                                                // closes the connection) or "chunked"
    GeneratedBody generate;                     // replaces the body, also of an error status
};

// A fixed answer for one HTTP path (the query is ignored); it wins over the device's services.
struct HttpRoute {
    int status = 200;
    QString reason; // empty: the standard phrase of the status ("Not Found")
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // extra answer headers, e.g. {"Location", "/x"}
    QString mode = QStringLiteral("normal");      // "normal", "hang" or "drop" (see VirtualDevice)
    int delayMs = 0;
    HttpShape shape;
};

// One Ulvo device as the stand-in plays it. Every member has a working default.
struct VirtualDevice {
    // Address: 127.0.0.1, another 127.x.y.z, or e.g. 10.77.0.2 (added to lo with /24, so
    // 10.77.0.255 is that little network's broadcast address).
    QString ip = QStringLiteral("127.0.0.1");

    // Discovery: the answer to "TOC-TOC" is "ULVOSYSTEM;" id ";" version ";" name (UTF-8),
    // or rawAnswer when set. It goes to the probe's sender, from ip, answerRepeat times, each
    // copy with "{n}" replaced by its number (1 up): a crowd of made-up devices.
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
    // How the answers of the catalogue, of every cover request (404s too) and of both
    // multipart posts go out: drip, hang part-way, framing, a generated (huge) body.
    // Catalogues and covers of many MB may be given as bytes: the driver hands values
    // above 1 MiB over in files.
    HttpShape catalogueShape;
    HttpShape coverShape;
    HttpShape postShape;

    // FTP on port 21, account "ADM": served when ftpHome (the login folder) is set. The
    // password defaults to ULVO_FTP_PASSWORD, else "dadezoz". ftpStorReply (e.g.
    // "552 Disk full") refuses every STOR with that reply.
    QString ftpHome;
    std::optional<QString> ftpPassword;
    QString ftpStorReply;
    // Slowness: a command name ("MKD") waits that long before it is handled, a reply code
    // ("226") before it is sent.
    QMap<QString, int> ftpDelaysMs;
    // A data connection cut part-way: once a STOR has brought ftpDropAfterBytes bytes, the
    // device keeps them, resets the data connection and answers ftpDropReply (empty: "426
    // Connection closed; transfer aborted."; "451 ..." also owns up to it, "226 Transfer
    // complete." lies). Its "stored" record has "dropped" true and "complete" false.
    std::optional<qint64> ftpDropAfterBytes;
    QString ftpDropReply;
    // A slow device: every data connection is read at about this pace (0: at once).
    int ftpReadBytesPerSecond = 0;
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

    // Sends count datagrams of data as fast as they go, from the same place sendDatagram
    // would; returns once all are out. Loopback drops silently what the receiving socket
    // has no room for. Recorded once, as "udp_burst".
    [[nodiscard]] bool sendBurst(const QString &fromIp, const QString &toIp, quint16 toPort, int count,
                                 const QByteArray &data);
    // Starts sending perSecond datagrams a second, evenly, for seconds (0: until stopped),
    // in the device's own thread; returns at once. Recorded as "udp_flood" start and end.
    [[nodiscard]] bool startFlood(const QString &fromIp, const QString &toIp, quint16 toPort, int perSecond,
                                  double seconds, const QByteArray &data);
    // Stops every flood and waits for it; sent (when given) gets the datagrams they sent.
    [[nodiscard]] bool stopFloods(qint64 *sent = nullptr);

    // Everything recorded so far, in order; or only the records of one kind
    // ("udp", "udp_sent", "http", "ftp", "control").
    QList<QJsonObject> received() const;
    QList<QJsonObject> received(const QString &kind) const;
    // The records of one kind whose "event" is event (an FTP "command", "stored", ...).
    QList<QJsonObject> received(const QString &kind, const QString &event) const;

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
    bool command(const QByteArray &text, const QByteArray &expectedPrefix, int timeoutMs, QByteArray *answer = nullptr);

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
