/*
 * Drives the scripted web server as a python3 child process, and makes the certificates and routes
 * the tests give it. start() writes the routes as JSON into a temporary folder, launches the
 * script with that file and a record file, and waits for a "READY <port>" line on its standard
 * output. requests() and targets() read the record file back on each call, so they show what the
 * server has written so far. FullBacklogPort is a separate loopback listener whose accept queue is
 * filled so that new connections hang in their set-up.
 */
#include "WebTestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

WebTestServer::WebTestServer(const QJsonObject &routes, const QString &certificate, const QString &key)
    : m_routes(routes), m_certificate(certificate), m_key(key)
{
}

WebTestServer::~WebTestServer()
{
    // Closing standard input comes first and the process gets up to 3 s to exit; only then is it
    // killed, and the second wait collects the killed process.
    if (m_process) {
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(3000);
    }
}

bool WebTestServer::start()
{
    QFile routes(m_dir.filePath("routes.json"));
    // A failed open or a negative write count both end start() before any process is launched.
    if (!routes.open(QIODevice::WriteOnly) || routes.write(QJsonDocument(m_routes).toJson()) < 0) {
        ADD_FAILURE() << "cannot write the routes";
        return false;
    }
    routes.close();
    QStringList args{QStringLiteral(ULVO_WEB_TEST_SERVER), "--routes", routes.fileName(), "--record",
                     m_dir.filePath("record.jsonl")};
    // HTTPS is chosen by the certificate alone; the key is then passed as it is.
    if (!m_certificate.isEmpty())
        args << "--cert" << m_certificate << "--key" << m_key;
    m_process = std::make_unique<QProcess>();
    // Standard error goes straight to the test's own output, so only standard output is left to
    // carry the READY line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // Polls for up to 15 s in 200 ms steps. A timeout while the script still runs just loops
    // again; a timeout after it has exited stops the wait at once.
    while (clock.elapsed() < 15000) {
        if (!m_process->waitForReadyRead(200) && m_process->state() == QProcess::NotRunning)
            break;
        // Output is gathered across reads because the READY line may arrive in pieces.
        out += m_process->readAllStandardOutput();
        if (out.startsWith("READY ") && out.contains('\n')) {
            // For "READY 40123\n", indexOf('\n') is 11, so mid(6, 5) gives "40123".
            m_port = quint16(out.mid(6, out.indexOf('\n') - 6).trimmed().toUInt());
            // toUInt() yields 0 when the text is not a number, so an unreadable port makes start()
            // return false.
            return m_port != 0;
        }
    }
    ADD_FAILURE() << "web test server did not start: " << out.toStdString();
    return false;
}

QList<QJsonObject> WebTestServer::requests() const
{
    QList<QJsonObject> list;
    QFile f(m_dir.filePath("record.jsonl"));
    if (!f.open(QIODevice::ReadOnly))
        return list;
    // Each non-blank line is one JSON object; a line that does not parse becomes an empty object
    // rather than being skipped.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            list.append(QJsonDocument::fromJson(line).object());
    return list;
}

QList<QString> WebTestServer::targets() const
{
    QList<QString> list;
    // A request without a "target" field gives an empty string here.
    for (const QJsonObject &r : requests())
        list.append(r["target"].toString());
    return list;
}

namespace {
// Runs openssl in folder so the relative file names in args are read and written there. Merged
// channels put both outputs into the failure text; a 30 s limit, a crash or a non-zero exit code
// all count as failure.
bool run(const QString &folder, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}
} // namespace

bool makeTestCertificates(const QString &folder, TestCertificates *out)
{
    // Unencrypted P-256 EC keys, shared by the CA and the server key requests.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The extension file is written first because the signing step reads it through -extfile.
    QFile ext(folder + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
        return false;
    ext.close();
    // The three steps are a self-signed CA, a server key with its request, and the CA's signature
    // on that request; the first failure stops the rest.
    if (!run(folder, QStringList{"req", "-x509"} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Ulvo Test CA",
                                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !run(folder, QStringList{"req"} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) ||
        !run(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}))
        return false;
    // out is filled only once all three steps have succeeded.
    out->caFile = folder + "/ca.pem";
    out->certificate = folder + "/server.pem";
    out->key = folder + "/server.key";
    return true;
}

QJsonObject route(int status, const QByteArray &body, const QList<QPair<QString, QString>> &headers,
                  const QString &mode)
{
    QJsonArray h;
    for (const auto &[k, v] : headers)
        h.append(QJsonArray{k, v});
    // The body is sent as Base64 so any bytes survive the JSON. Headers are [name, value] pairs,
    // which keeps their order and any repeated names; {{"Location", "/x"}} becomes [["Location",
    // "/x"]].
    return QJsonObject{
        {"status", status}, {"bodyB64", QString::fromLatin1(body.toBase64())}, {"headers", h}, {"mode", mode}};
}

FullBacklogPort::FullBacklogPort()
{
    // Port 0 in the address lets the kernel choose the port; getsockname() then reads the chosen
    // one back into a.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    socklen_t len = sizeof a;
    // With any failure m_port stays 0, which the tests check before they use the port.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ADD_FAILURE() << "cannot listen";
        return;
    }
    m_port = ntohs(a.sin_port);
    // Fill the queue: later connection requests are dropped, not refused.
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, so connect() returns at once; its result is not needed because the
        // requests only have to occupy the queue.
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        m_fillers.append(s);
    }
    ::usleep(200 * 1000);
}

FullBacklogPort::~FullBacklogPort()
{
    for (int s : m_fillers)
        ::close(s);
    if (m_listener >= 0)
        ::close(m_listener);
}
