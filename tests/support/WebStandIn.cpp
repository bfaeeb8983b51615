#include "WebStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The body goes over as base64 so that any bytes survive JSON, and bigBytes as a double because
// JSON numbers are doubles; reason is left out when empty.
QJsonObject toJson(const WebRoute &r)
{
    QJsonArray headers;
    for (const auto &[name, value] : r.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    QJsonObject o{{"status", r.status},
                  {"body", QString::fromLatin1(r.body.toBase64())},
                  {"headers", headers},
                  {"mode", r.mode},
                  {"bigBytes", double(r.bigBytes)},
                  {"delayMs", r.delayMs}};
    if (!r.reason.isEmpty())
        o.insert("reason", r.reason);
    return o;
}

// Runs openssl in dir with a 30 s limit; a timeout, a crash or a non-zero exit adds a test failure
// holding openssl's error output and returns false.
bool run(const QString &dir, const QStringList &arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << " failed:\n"
                      << openssl.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

} // namespace

WebStandIn::WebStandIn(Trust trust) : m_trust(trust), m_dir(std::make_unique<QTemporaryDir>()) {}

WebStandIn::~WebStandIn()
{
    if (m_process) {
        m_process->closeWriteChannel(); // the script ends when its input does
        // After 5 s without an exit the process is killed and waited for again, so it has ended
        // before the object goes away.
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

QString WebStandIn::caFile() const
{
    return m_dir->filePath(QStringLiteral("ca.pem"));
}

QString WebStandIn::searchHost()
{
    return QStringLiteral("127.0.0.1:%1").arg(kSearchPort);
}

QString WebStandIn::pictureUrl(const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(kPicturePort).arg(path);
}

// Each address becomes an rg_meta div whose JSON carries the address as "ou" and a numbered id:
// for {"a", "b"} the ids are img1 and img2.
QByteArray WebStandIn::pageWith(const QStringList &addresses)
{
    QByteArray page = "<!doctype html><html><head><title>results</title></head><body>\n";
    int n = 0;
    for (const QString &address : addresses) {
        page += "<div class=\"rg_meta\">{\"id\":\"img" + QByteArray::number(++n) +
                "\",\"isu\":\"example.org\",\"ou\":\"" + address.toUtf8() + "\",\"ow\":640,\"oh\":480}</div>\n";
    }
    page += "</body></html>\n";
    return page;
}

bool WebStandIn::makeCertificates()
{
    const QString dir = m_dir->path();
    QFile ext(m_dir->filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n"
              "subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const QStringList ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // The CA the tests trust, and one nobody trusts.
    for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("otherca")})
        if (!run(dir, QStringList{"req", "-x509"} + ecKey +
                          QStringList{"-keyout", ca + ".key", "-out", ca + ".pem", "-days", "2", "-subj",
                                      "/CN=Poster search test " + ca}))
            return false;
    // When the trust is anything but Trusted, the server certificate is signed by otherca, so a
    // client that trusts only caFile() (ca.pem) rejects it.
    const QString signer = m_trust == Trust::Trusted ? QStringLiteral("ca") : QStringLiteral("otherca");
    return run(dir, QStringList{"req"} + ecKey +
                        QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) &&
           run(dir, {"x509", "-req", "-in", "server.csr", "-CA", signer + ".pem", "-CAkey", signer + ".key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
}

// QSaveFile writes to a temporary file and commit() renames it into place, so config.json is never
// seen half written.
bool WebStandIn::writeConfig()
{
    QJsonObject byQuery;
    for (auto it = searchByQuery.cbegin(); it != searchByQuery.cend(); ++it)
        byQuery.insert(it.key(), toJson(it.value()));
    QJsonObject pics;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
        pics.insert(it.key(), toJson(it.value()));
    const QJsonObject config{{"search", toJson(search)}, {"searchByQuery", byQuery}, {"pictures", pics}};
    QSaveFile file(m_dir->filePath(QStringLiteral("config.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(config).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool WebStandIn::start()
{
    if (!m_dir->isValid() || !makeCertificates() || !writeConfig()) {
        ADD_FAILURE() << "web stand-in: cannot prepare its folder";
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Python's -u keeps output unbuffered, so "ready" reaches the pipe as soon as it is printed.
    m_process->setProgram(QStringLiteral("/usr/bin/python3"));
    m_process->setArguments({QStringLiteral("-u"), QStringLiteral(ULVO_WEB_SCRIPT), "--dir", m_dir->path(), "--cert",
                             m_dir->filePath("server.pem"), "--key", m_dir->filePath("server.key"), "--search-port",
                             QString::number(kSearchPort), "--picture-port", QString::number(kPicturePort)});
    // Error output goes to a file, so errorOutput() can still read it after the process has ended.
    m_process->setStandardErrorFile(m_dir->filePath(QStringLiteral("stderr.txt")));
    m_process->start();
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // Output is gathered in 200 ms polls because "ready" may arrive split across reads; the loop
    // gives up after 20 s or once the process has stopped.
    while (!out.contains("ready")) {
        if (clock.elapsed() > 20000 || m_process->state() == QProcess::NotRunning) {
            ADD_FAILURE() << "web stand-in did not come up:\n" << errorOutput().toStdString();
            return false;
        }
        if (m_process->waitForReadyRead(200))
            out += m_process->readAllStandardOutput();
    }
    return true;
}

// Only rewrites the file; it does not wait for the script to read the new configuration.
bool WebStandIn::update()
{
    if (!writeConfig()) {
        ADD_FAILURE() << "web stand-in: cannot write its configuration";
        return false;
    }
    return true;
}

QList<QJsonObject> WebStandIn::requests(const QString &server) const
{
    QList<QJsonObject> out;
    QFile file(m_dir->filePath(QStringLiteral("records.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // The empty piece after the final newline and a line cut off mid-write both parse to empty
    // objects and are skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue; // a line still being written
        // An empty server name keeps every record.
        if (server.isEmpty() || o.value(QStringLiteral("server")).toString() == server)
            out.append(o);
    }
    return out;
}

QStringList WebStandIn::picturePaths() const
{
    QStringList paths;
    for (const QJsonObject &r : requests(QStringLiteral("picture")))
        paths.append(r.value(QStringLiteral("path")).toString());
    return paths;
}

bool WebStandIn::waitFor(const std::function<bool(const QList<QJsonObject> &)> &condition, int timeoutMs) const
{
    // qWaitFor processes Qt events between polls, and each poll rereads the whole record file.
    return QTest::qWaitFor([&] { return condition(requests()); }, timeoutMs);
}

QString WebStandIn::errorOutput() const
{
    QFile file(m_dir->filePath(QStringLiteral("stderr.txt")));
    // Empty when the file cannot be opened, e.g. before start() has launched the process.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
