// The stand-in device comes up in the test's namespace, answers through the platform layer
// as a device does, and records what it received.
#include "StandInDevice.h"
#include "TempDir.h"
#include "TestImages.h"

#include "platform/HttpClient.h"
#include "platform/MultipartBody.h"
#include "platform/PlatformError.h"
#include "platform/UdpClient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cstring>
#include <curl/curl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using platform::HttpClient;
using platform::MultipartBody;
using platform::MultipartPart;
using platform::PlatformError;
using platform::UdpClient;

namespace {

constexpr int kReplyMs = 3000; // generous: a reply normally takes a few milliseconds

// Converts to std::string so that gtest prints readable text when a comparison fails.
std::string str(const QString &s)
{
    return s.toStdString();
}

// Every answer that arrives within waitMs, as "sender|text".
QSet<QString> answers(UdpClient &udp, int waitMs)
{
    // Collects answers until a receive comes back with an empty sender, which is taken as the
    // timeout. A set makes arrival order irrelevant and merges duplicates. Each receive waits up
    // to waitMs, so the call ends waitMs after the last answer.
    QSet<QString> got;
    for (;;) {
        QString from;
        const QString text = udp.receiveString(waitMs, &from);
        if (from.isEmpty())
            return got;
        got.insert(from + '|' + text);
    }
}

// Runs f and returns the PlatformError message it throws. Other exception types pass through. "<no
// error>" marks a normal return.
QString throwsMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PlatformError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(StandInDevice, AnswersABroadcastProbeFromItsOwnAddress)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());

    UdpClient udp;
    // Broadcast must be enabled on the socket before anything is sent to a broadcast address.
    udp.setBroadcastEnabled(true);
    udp.setHost("127.0.0.255");
    udp.setPort(6677);
    udp.send("TOC-TOC");
    QString from;
    quint16 fromPort = 0;
    // The reply has to come from the device's own address and from the same port the probe went
    // to, not from the broadcast address.
    EXPECT_EQ(str(udp.receiveString(kReplyMs, &from, &fromPort)), "ULVOSYSTEM;A7;3;Sala");
    EXPECT_EQ(str(from), "127.0.0.1");
    EXPECT_EQ(fromPort, 6677);

    // received() returns the device's records of one kind as JSON objects; StandInDevice::bytes
    // turns a recorded value back into raw bytes.
    const QList<QJsonObject> probes = device.received("udp");
    ASSERT_EQ(probes.size(), 1);
    EXPECT_EQ(StandInDevice::bytes(probes[0]["data"]), "TOC-TOC");
    EXPECT_EQ(str(probes[0]["from"].toString()), "127.0.0.1");
    EXPECT_EQ(probes[0]["fromPort"].toInt(), udp.localPort());
    EXPECT_EQ(str(probes[0]["to"].toString()), "127.0.0.255");
    EXPECT_TRUE(probes[0]["device"].isNull()) << "a broadcast is nobody's in particular";
}

TEST(StandInDevice, ServesTheCatalogueAndRecordsTheRequest)
{
    VirtualDevice sala;
    // The catalogue holds raw UTF-8 and is compared byte for byte, so the server must send it
    // exactly as given.
    sala.catalogue = QByteArray(R"([{"id": "1", "film_name": "Caff)") + "\xC3\xA8" + R"("}])";
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    HttpClient http;
    EXPECT_EQ(http.get("http://127.0.0.1/ulvo/desk/movie_list.php"), sala.catalogue);

    const QList<QJsonObject> gets = device.received("http");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(str(gets[0]["method"].toString()), "GET");
    EXPECT_EQ(str(gets[0]["path"].toString()), "/ulvo/desk/movie_list.php");
    EXPECT_EQ(str(gets[0]["version"].toString()), "HTTP/1.1");
    EXPECT_EQ(str(StandInDevice::header(gets[0], "host")), "127.0.0.1");
    EXPECT_EQ(gets[0]["status"].toInt(), 200);
}

TEST(StandInDevice, ParsesAMultipartPostWithAStandardParser)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());

    const QByteArray jpeg = testJpeg();
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8")) << "not a JPEG";
    MultipartBody body;
    // MultipartPart fields are name, file name, content type, transfer encoding and data. The id
    // is already quoted-printable, so the device should record "12=3D4" as raw and "12=4" as
    // decoded.
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "12=3D4"});
    body.addPart({"film_name", {}, R"(text/plain; charset="utf-8")", "8bit", "Caff\xC3\xA8"});
    body.addPart({"file", "caff\u00e8.jpg", "image/jpeg", "binary", jpeg});
    HttpClient http;
    http.post("http://127.0.0.1/ulvo/desk/post_image.php", body);

    const QList<QJsonObject> posts = device.received("http");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject post = posts[0];
    // Any multipartError text is printed so that a parser failure explains itself.
    EXPECT_FALSE(post.contains("multipartError")) << str(post["multipartError"].toString());
    ASSERT_EQ(post["parts"].toArray().size(), 3);

    const QJsonObject id = StandInDevice::part(post, "movie_id");
    EXPECT_EQ(StandInDevice::bytes(id["raw"]), "12=3D4");
    EXPECT_EQ(StandInDevice::bytes(id["decoded"]), "12=4");
    EXPECT_EQ(str(StandInDevice::header(id, "Content-Transfer-Encoding")), "quoted-printable");

    const QJsonObject title = StandInDevice::part(post, "film_name");
    EXPECT_EQ(str(title["text"].toString()), "Caff\u00e8");
    EXPECT_EQ(str(title["charset"].toString()), "utf-8");

    const QJsonObject file = StandInDevice::part(post, "file");
    EXPECT_EQ(str(file["filename"].toString()), "caff\u00e8.jpg");
    // Header values are recorded as the bytes that came (here UTF-8), one character per byte.
    EXPECT_EQ(StandInDevice::header(file, "Content-Disposition").toLatin1(),
              "form-data; name=\"file\"; filename=\"caff\xC3\xA8.jpg\"");
    EXPECT_EQ(str(file["contentType"].toString()), "image/jpeg");
    // For a binary part, raw and decoded must both equal the JPEG unchanged.
    EXPECT_EQ(StandInDevice::bytes(file["raw"]), jpeg);
    EXPECT_EQ(StandInDevice::bytes(file["decoded"]), jpeg);
}

TEST(StandInDevice, DevicesOfALittleNetworkAnswerFromTheirOwnAddresses)
{
    VirtualDevice a, b, local;
    // The comma operator sets all four fields in one statement. With "subnet" scope, a device
    // answers a broadcast only on its own network.
    a.ip = "10.77.0.2", a.id = "B2", a.name = "Cucina", a.probeScope = "subnet";
    b.ip = "10.77.0.3", b.id = "B3", b.name = "Studio", b.probeScope = "subnet";
    local.probeScope = "subnet"; // 127.0.0.1 is on another network
    StandInDevice device({a, b, local});
    ASSERT_TRUE(device.start());

    UdpClient udp;
    udp.setPort(6677);
    udp.setBroadcastEnabled(true);
    udp.setHost("10.77.0.255");
    udp.send("TOC-TOC");
    // Both devices on the subnet answer from their own addresses; the loopback device stays
    // silent.
    EXPECT_EQ(answers(udp, 1000),
              (QSet<QString>{"10.77.0.2|ULVOSYSTEM;B2;3;Cucina", "10.77.0.3|ULVOSYSTEM;B3;3;Studio"}));

    // A probe sent straight to one device's address gets an answer from that device alone.
    udp.setHost("10.77.0.3");
    udp.send("TOC-TOC");
    EXPECT_EQ(answers(udp, 1000), QSet<QString>{"10.77.0.3|ULVOSYSTEM;B3;3;Studio"});

    HttpClient http;
    // A device whose catalogue is unset serves "[]". The record's "device" field names the address
    // the request reached.
    EXPECT_EQ(http.get("http://10.77.0.2/ulvo/desk/movie_list.php"), "[]");
    EXPECT_EQ(str(device.received("http").last()["device"].toString()), "10.77.0.2");
}

TEST(StandInDevice, ScriptedAnswersComeAsWritten)
{
    // The answer holds an embedded NUL and a trailing 'x'. sizeof raw - 1 drops only the literal's
    // terminating NUL, so both are kept.
    static const char raw[] = "ULVOSYSTEM;A7;3;Sal\xC3\xA8\0x";
    VirtualDevice odd;
    odd.rawAnswer = QByteArray(raw, sizeof raw - 1);
    // The answer goes out twice; the empty read afterwards shows there is no third copy.
    odd.answerRepeat = 2;
    StandInDevice device({odd});
    ASSERT_TRUE(device.start());

    UdpClient udp;
    udp.setPort(6677);
    udp.setHost("127.0.0.1");
    udp.send("TOC-TOC");
    for (int i = 0; i < 2; ++i) {
        QByteArray got;
        QString from;
        ASSERT_TRUE(udp.receiveBytes(kReplyMs, got, &from, nullptr));
        EXPECT_EQ(got, *odd.rawAnswer);
    }
    EXPECT_TRUE(answers(udp, 300).isEmpty());
    // "udp_sent" records what the device itself sent, with the same bytes.
    EXPECT_EQ(StandInDevice::bytes(device.received("udp_sent").first()["data"]), *odd.rawAnswer);
}

TEST(StandInDevice, RecordsDatagramBytesExactly)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());
    QByteArray all;
    // Every byte value from 0 to 255 is sent, so any re-encoding along the way would show.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));

    UdpClient udp;
    udp.setPort(6677);
    udp.setHost("127.0.0.1");
    udp.sendBytes(all);
    // There is no reply to wait on, so the test polls until the datagram is recorded.
    ASSERT_TRUE(device.waitForCount("udp", 1));
    EXPECT_EQ(StandInDevice::bytes(device.received("udp")[0]["data"]), all);
    EXPECT_EQ(str(device.received("udp")[0]["device"].toString()), "127.0.0.1");
}

TEST(StandInDevice, RoomAndCueRequestsGetTheScriptedReplies)
{
    VirtualDevice sala;
    // roomReply answers NEED_UPLOAD and cueReply answers CREATE_CUE; the CUE answer comes after
    // cueDelayMs.
    sala.roomReply = "OK_FTP;C:\\Ulvo\\In";
    sala.cueReply = "OK_CUE;/media/Album/Album.cue";
    sala.cueDelayMs = 300;
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    UdpClient udp;
    udp.setPort(6677);
    udp.setHost("127.0.0.1");
    udp.send("NEED_UPLOAD;5");
    EXPECT_EQ(str(udp.receiveString(kReplyMs)), "OK_FTP;C:\\Ulvo\\In");
    udp.sendUtf8("CREATE_CUE;C:\\Ulvo\\In\\Album");
    EXPECT_EQ(str(udp.receiveStringUtf8(kReplyMs)), "OK_CUE;/media/Album/Album.cue");

    // Clearing roomReply and calling update() changes the running device, which now sends nothing.
    // A timed-out receive returns empty text and sets the sender to empty.
    sala.roomReply.reset();
    ASSERT_TRUE(device.update({sala}));
    udp.send("NEED_UPLOAD;5");
    QString from = "unset";
    EXPECT_EQ(str(udp.receiveString(500, &from)), "");
    EXPECT_EQ(str(from), "");
}

TEST(StandInDevice, AnotherSenderCanBeMadeUp)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());
    UdpClient udp;
    QString from;
    // sendDatagram takes the sender address, destination, port and data, so the datagram appears
    // to come from an address the test does not own.
    ASSERT_TRUE(device.sendDatagram("10.77.0.9", "127.0.0.1", udp.localPort(), "noise"));
    EXPECT_EQ(str(udp.receiveString(kReplyMs, &from)), "noise");
    EXPECT_EQ(str(from), "10.77.0.9");
    ASSERT_TRUE(device.sendDatagram("127.0.0.1", "127.0.0.1", udp.localPort(), ""));
    // got starts as "x", so an empty result proves the empty datagram really arrived and replaced
    // it.
    QByteArray got = "x";
    ASSERT_TRUE(udp.receiveBytes(kReplyMs, got, &from, nullptr));
    EXPECT_TRUE(got.isEmpty());
}

TEST(StandInDevice, UpdateChangesTheScriptBetweenSteps)
{
    VirtualDevice sala;
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());
    HttpClient http;
    const QString catalogue = "http://127.0.0.1/ulvo/desk/movie_list.php";
    EXPECT_EQ(http.get(catalogue), "[]");

    // With status 404, HttpClient throws a PlatformError whose message is the status line.
    sala.catalogueStatus = 404;
    VirtualDevice late;
    late.ip = "10.77.0.4";
    late.catalogue = "[1]";
    // update() can also add a device at a new address while the others keep running.
    ASSERT_TRUE(device.update({sala, late}));
    EXPECT_EQ(str(throwsMessage([&] { http.get(catalogue); })), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(http.get("http://10.77.0.4/ulvo/desk/movie_list.php"), "[1]");

    // With httpMode "off", the test only requires that a request from a new client fails, whatever
    // the error.
    sala.httpMode = "off";
    ASSERT_TRUE(device.update({sala}));
    HttpClient fresh;
    EXPECT_NE(str(throwsMessage([&] { fresh.get(catalogue); })), "<no error>");
}

TEST(StandInDevice, ServesCoversByTheirDecodedName)
{
    VirtualDevice sala;
    // Covers are keyed by their decoded file names; requests for them arrive percent-encoded.
    sala.covers = {{"Blue Sky.jpg", "sky"}, {"Caff\u00e8.jpg", "coffee"}};
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());
    HttpClient http;
    const QString folder = "http://127.0.0.1/ulvo/img/repo/norm/";
    EXPECT_EQ(http.get(folder + "Blue%20Sky.jpg"), "sky");
    EXPECT_EQ(http.get(folder + "Caff%E8.jpg"), "coffee");    // one byte per character
    EXPECT_EQ(http.get(folder + "Caff%C3%A8.jpg"), "coffee"); // UTF-8
    // An unknown cover gets a 404, which HttpClient raises as an error.
    EXPECT_EQ(str(throwsMessage([&] { http.get(folder + "Generic.jpg"); })), "HTTP/1.1 404 Not Found");
}

TEST(StandInDevice, AnnouncementsGetNewIdentifiers)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());
    HttpClient http;
    const QString url = "http://127.0.0.1/ulvo/desk/movie_uploaded.php?filename=C%3A%5CIn%5Ca%2Emkv&media_type=3";
    // Announcements get ids counting from 1001. The first request carries a flag with no value.
    EXPECT_EQ(http.get(url + "&no_notify_ulvogui"), "Upload OK ID[1001]");
    EXPECT_EQ(http.get(url), "Upload OK ID[1002]");

    const QJsonObject first = device.received("http").first();
    // queryDecoded is the whole query with percent escapes undone. params holds one [name, value]
    // array per parameter, in order.
    EXPECT_EQ(str(first["queryDecoded"].toString()), "filename=C:\\In\\a.mkv&media_type=3&no_notify_ulvogui");
    const QJsonArray params = first["params"].toArray();
    ASSERT_EQ(params.size(), 3);
    EXPECT_EQ(str(params[0].toArray()[1].toString()), "C:\\In\\a.mkv");
    EXPECT_EQ(str(params[2].toArray()[0].toString()), "no_notify_ulvogui");
}

TEST(StandInDevice, FtpStoresInActiveModeKeepEveryByte)
{
    TempDir home;
    VirtualDevice sala;
    sala.ftpHome = home.path();
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    // CRLF, bare LF, lone CR and all byte values are mixed, so any ASCII-mode line-ending
    // conversion would change the stored file.
    QByteArray content("line\r\nbare\nlone\r");
    for (int b = 0; b < 256; ++b)
        content.append(char(b));
    CURL *curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    // offset is the read position into content. The reader copies whatever remains, up to curl's
    // buffer size, and returning 0 tells curl the upload is over.
    qsizetype offset = 0;
    // Unary + turns the captureless lambda into a plain function pointer, which curl's C-style
    // setopt requires.
    auto reader = +[](char *buffer, size_t size, size_t count, void *user) -> size_t {
        auto *state = static_cast<std::pair<const QByteArray *, qsizetype *> *>(user);
        const size_t n = std::min(size * count, size_t(state->first->size() - *state->second));
        memcpy(buffer, state->first->constData() + *state->second, n);
        *state->second += qsizetype(n);
        return n;
    };
    std::pair<const QByteArray *, qsizetype *> state{&content, &offset};
    // QUOTE commands run before the transfer; MKD creates the folder that the STOR path needs.
    curl_slist *quote = curl_slist_append(nullptr, "MKD Album");
    // After curl's own TYPE I: the device must keep the bytes also when ASCII is announced.
    curl_slist *prequote = curl_slist_append(nullptr, "TYPE A");
    curl_easy_setopt(curl, CURLOPT_URL, "ftp://127.0.0.1/Album/track.bin");
    curl_easy_setopt(curl, CURLOPT_USERPWD, "ADM:dadezoz");
    // "-" selects active mode on the default interface; the test later looks for EPRT or PORT.
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // NOCWD sends the whole path with STOR and no CWD, which is why the stored path reads
    // "Album/track.bin".
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_QUOTE, quote);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, prequote);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, reader);
    curl_easy_setopt(curl, CURLOPT_READDATA, &state);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    const CURLcode stored = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // The lists are freed only after cleanup, since the handle uses them during the transfer.
    curl_slist_free_all(quote);
    curl_slist_free_all(prequote);
    // The device's error output is printed so that a failed transfer explains itself.
    ASSERT_EQ(stored, CURLE_OK) << curl_easy_strerror(stored) << "\n" << str(device.errorOutput());

    QFile file(home.file("Album/track.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    QStringList commands;
    QJsonObject storedRecord;
    for (const QJsonObject &r : device.received("ftp")) {
        if (r["event"] == "command")
            commands << r["cmd"].toString() + ' ' + r["arg"].toString();
        if (r["event"] == "stored")
            storedRecord = r;
    }
    // The password argument is recorded masked as "***".
    EXPECT_TRUE(commands.contains("PASS ***")) << "the password is not recorded";
    EXPECT_TRUE(commands.contains("MKD Album"));
    EXPECT_TRUE(std::any_of(commands.begin(), commands.end(), [](const QString &c) {
        return c.startsWith("EPRT") || c.startsWith("PORT");
    })) << "active mode";
    EXPECT_EQ(str(storedRecord["path"].toString()), "Album/track.bin");
    EXPECT_EQ(storedRecord["size"].toInt(), content.size());
    // The recorded type is the last one announced, "A", and yet the size and hash show the bytes
    // unchanged.
    EXPECT_EQ(str(storedRecord["type"].toString()), "A");
    EXPECT_EQ(storedRecord["sha256"].toString().toLatin1(),
              QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

TEST(StandInDevice, FtpRefusesAWrongPassword)
{
    TempDir home;
    VirtualDevice sala;
    sala.ftpHome = home.path();
    // The device expects a password other than the one the client sends, so login must be denied.
    sala.ftpPassword = "secret";
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, "ftp://127.0.0.1/");
    curl_easy_setopt(curl, CURLOPT_USERPWD, "ADM:dadezoz");
    // NOBODY stops curl after login, so no transfer is attempted.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_LOGIN_DENIED);
    curl_easy_cleanup(curl);
    // waitFor polls the device's records until the predicate holds; the failed login is recorded
    // with its user name.
    EXPECT_TRUE(device.waitFor([](const QList<QJsonObject> &records) {
        return std::any_of(records.begin(), records.end(),
                           [](const QJsonObject &r) { return r["event"] == "login_failed" && r["user"] == "ADM"; });
    }));
}

TEST(StandInDevice, ABadScriptIsReportedWithTheDevicesReason)
{
    VirtualDevice broken;
    broken.httpMode = "sideways";
    StandInDevice device({broken});
    bool started = true;
    // start() reports the bad script as a non-fatal gtest failure mentioning "unknown httpMode"
    // and returns false. The macro checks for that failure, and the assignment captures the return
    // value.
    EXPECT_NONFATAL_FAILURE(started = device.start(), "unknown httpMode");
    EXPECT_FALSE(started);
}

namespace {

// One GET with curl, so that a test sees the head, the body and how the transfer ended.
struct Fetched {
    // status stays 0 when no head arrived. head collects the raw header lines, and ms is the wall
    // time of the transfer.
    CURLcode result = CURLE_OK;
    long status = 0;
    QByteArray head, body;
    qint64 ms = 0;
};

Fetched fetch(const char *url, long timeoutMs)
{
    Fetched f;
    CURL *curl = curl_easy_init();
    // One callback serves both the body and the header. Returning the full size keeps curl going;
    // a shorter count would make curl abort.
    auto append = +[](char *data, size_t size, size_t count, void *user) -> size_t {
        static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url);
    // An empty proxy turns off any proxy taken from the environment, so requests reach the device
    // directly.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // HTTP/1.1 is forced so that chunked and close-delimited framing can occur.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.head);
    QElapsedTimer clock;
    clock.start();
    f.result = curl_easy_perform(curl);
    f.ms = clock.elapsed();
    // The response code is read even after a failed transfer, so a timeout still reports the
    // status from the head.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(curl);
    return f;
}

} // namespace

TEST(StandInDevice, GeneratedBodiesAreWholeAndBigValuesComeIntact)
{
    VirtualDevice sala;
    // The generated catalogue has 3000 entries, with ids "1" to "3000", names "Film N" and a
    // media_type key, as the checks below rely on.
    sala.catalogueShape.generate = GeneratedBody::catalogue(3000);
    sala.covers["big.jpg"] = QByteArray(3 * 1024 * 1024, 'c') + "end"; // goes over in a file
    HttpRoute error;
    error.status = 500;
    // "ab" repeated to 5 MiB + 7 bytes: 5 MiB gives 2,621,440 pairs, and the 7 extra bytes
    // "abababa" add 4 more 'a's, which is the count checked below.
    error.shape.generate = GeneratedBody::junk(5 * 1024 * 1024 + 7, "ab");
    error.shape.framing = "chunked";
    sala.routes["/ulvo/desk/error.php"] = error;
    HttpRoute unsized;
    // {i} is replaced by each entry's number, so two entries give ids "1" and "2" with names "11"
    // and "22".
    unsized.shape.generate = GeneratedBody::catalogue(2, R"({"id":"{i}","film_name":"{i}{i}"})");
    // "close" framing sends no Content-Length; the body ends when the connection closes.
    unsized.shape.framing = "close";
    sala.routes["/ulvo/desk/unsized.php"] = unsized;
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    const Fetched catalogue = fetch("http://127.0.0.1/ulvo/desk/movie_list.php", 60000);
    ASSERT_EQ(catalogue.result, CURLE_OK) << curl_easy_strerror(catalogue.result);
    // The generated body must carry a Content-Length equal to what actually arrived.
    EXPECT_TRUE(catalogue.head.contains("Content-Length: " + QByteArray::number(catalogue.body.size())));
    QJsonParseError parseError;
    const QJsonArray entries = QJsonDocument::fromJson(catalogue.body, &parseError).array();
    EXPECT_EQ(parseError.error, QJsonParseError::NoError) << str(parseError.errorString());
    ASSERT_EQ(entries.size(), 3000);
    EXPECT_EQ(str(entries[2999].toObject()["id"].toString()), "3000");
    EXPECT_EQ(str(entries[0].toObject()["film_name"].toString()), "Film 1");
    EXPECT_TRUE(entries[0].toObject().contains("media_type"));

    const Fetched cover = fetch("http://127.0.0.1/ulvo/img/repo/norm/big.jpg", 60000);
    EXPECT_EQ(cover.body, sala.covers["big.jpg"]);

    const Fetched junk = fetch("http://127.0.0.1/ulvo/desk/error.php", 60000);
    ASSERT_EQ(junk.result, CURLE_OK) << curl_easy_strerror(junk.result);
    EXPECT_EQ(junk.status, 500);
    EXPECT_TRUE(junk.head.contains("Transfer-Encoding: chunked"));
    EXPECT_EQ(junk.body.size(), 5 * 1024 * 1024 + 7);
    EXPECT_TRUE(junk.body.startsWith("abab"));
    EXPECT_EQ(junk.body.count('a'), 5 * 1024 * 1024 / 2 + 4);

    const Fetched closed = fetch("http://127.0.0.1/ulvo/desk/unsized.php", 60000);
    ASSERT_EQ(closed.result, CURLE_OK) << curl_easy_strerror(closed.result);
    EXPECT_FALSE(closed.head.contains("Content-Length"));
    EXPECT_EQ(closed.body, R"([{"id":"1","film_name":"11"},{"id":"2","film_name":"22"}])");

    ASSERT_TRUE(device.waitForCount("http_sent", 3));
    // Each "http_sent" record tells how a response ended; every one here must have been sent in
    // full.
    for (const QJsonObject &sent : device.received("http_sent")) {
        EXPECT_EQ(str(sent["outcome"].toString()), "complete") << str(sent["path"].toString());
        if (sent["path"] == "/ulvo/desk/movie_list.php") {
            EXPECT_EQ(sent["length"].toInteger(), catalogue.body.size());
        }
    }
}

TEST(StandInDevice, AnswersDripAndHangAsScripted)
{
    VirtualDevice sala;
    sala.covers["a.jpg"] = "0123456789012345678901234567890123456789"; // 40 bytes
    sala.coverShape.dripBytesPerSecond = 20;                           // 2 bytes every 100 ms
    // With hangAfterBytes 0, the head is sent but no byte of the body.
    sala.postShape.hangAfterBytes = 0;
    HttpRoute partial;
    partial.body = "0123456789";
    // After the first 4 body bytes the device stops sending, so the client's 1500 ms timeout ends
    // the transfer with status 200 and body "0123".
    partial.shape.hangAfterBytes = 4;
    sala.routes["/partial"] = partial;
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    const Fetched cover = fetch("http://127.0.0.1/ulvo/img/repo/norm/a.jpg", 60000);
    EXPECT_EQ(cover.result, CURLE_OK);
    EXPECT_EQ(cover.body, sala.covers["a.jpg"]);
    // 40 bytes at 20 per second take 2 s; the 1800 ms bound leaves room for timing jitter.
    EXPECT_GE(cover.ms, 1800) << "40 bytes at 20 a second take about 2 s";

    const Fetched hung = fetch("http://127.0.0.1/partial", 1500);
    EXPECT_EQ(hung.result, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(hung.status, 200);
    EXPECT_EQ(hung.body, "0123");

    CURL *curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1/ulvo/desk/post_movie_data.php");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    // Setting POSTFIELDS makes curl send a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "x=1");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1500L);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OPERATION_TIMEDOUT);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 200) << "the head came, the body never does";
    curl_easy_cleanup(curl);

    ASSERT_TRUE(device.waitForCount("http_sent", 1));
    // The first send record belongs to the dripped cover, which finished.
    EXPECT_EQ(str(device.received("http_sent").first()["outcome"].toString()), "complete");
}

TEST(StandInDevice, BurstsAndFloodsReachTheClientsPort)
{
    StandInDevice device;
    ASSERT_TRUE(device.start());
    UdpClient udp;
    // Counts datagrams until none arrives for quietMs. Each one must be "junk" from the address
    // the test chose as sender.
    auto drain = [&](int quietMs) {
        int n = 0;
        QByteArray got;
        QString from;
        while (udp.receiveBytes(quietMs, got, &from, nullptr)) {
            EXPECT_EQ(got, "junk");
            EXPECT_EQ(str(from), "10.77.0.9");
            ++n;
        }
        return n;
    };

    // sendBurst sends count copies at once; its "udp_burst" record gives both the number requested
    // and the number sent.
    ASSERT_TRUE(device.sendBurst("10.77.0.9", "127.0.0.1", udp.localPort(), 100, "junk"));
    EXPECT_EQ(drain(300), 100);
    const QJsonObject burst = device.received("udp_burst").first();
    EXPECT_EQ(burst["count"].toInt(), 100);
    EXPECT_EQ(burst["sent"].toInt(), 100);

    // 2,000 a second for one second: it ends by itself.
    QElapsedTimer clock;
    clock.start();
    // startFlood takes a rate per second and a duration in seconds: 2000 per second for one second
    // means 2000 sent. stopFloods reports the running total through the pointer.
    ASSERT_TRUE(device.startFlood("10.77.0.9", "127.0.0.1", udp.localPort(), 2000, 1, "junk"));
    const int got = drain(1000);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_GT(got, 1000) << "most arrive while the reader keeps up";
    qint64 sent = 0;
    ASSERT_TRUE(device.stopFloods(&sent));
    EXPECT_EQ(sent, 2000);

    // Without an end, it runs until stopped.
    ASSERT_TRUE(device.startFlood("10.77.0.9", "127.0.0.1", udp.localPort(), 1000, 0, "junk"));
    QByteArray first;
    ASSERT_TRUE(udp.receiveBytes(kReplyMs, first, nullptr, nullptr));
    ASSERT_TRUE(device.stopFloods(&sent));
    // The total includes the earlier flood's 2000, so anything above that came from this flood.
    EXPECT_GT(sent - 2000, 0);
    // Datagrams already in flight are drained first, so the 500 ms of silence that follows shows
    // the flood has stopped.
    drain(300);
    EXPECT_FALSE(udp.receiveBytes(500, first, nullptr, nullptr)) << "nothing after the stop";
}

TEST(StandInDevice, RecordsTheRequestTargetAsSentWithDotSegments)
{
    VirtualDevice sala;
    // The cover's key itself contains the dot segments.
    sala.covers["../../desk/x.jpg"] = "dots";
    StandInDevice device({sala});
    ASSERT_TRUE(device.start());

    CURL *curl = curl_easy_init();
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1/ulvo/img/repo/norm/../../desk/x.jpg");
    // PATH_AS_IS makes curl send "../" unchanged; without it, curl would collapse the path before
    // sending.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *user) -> size_t {
            static_cast<QByteArray *>(user)->append(data, qsizetype(size * count));
            return size * count;
        });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(body, "dots") << "the name is served as it stands, not resolved";
    const QJsonObject get = device.received("http").first();
    EXPECT_EQ(str(get["target"].toString()), "/ulvo/img/repo/norm/../../desk/x.jpg");
}
