#include "WebTestServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

WebTestServer::WebTestServer(const QJsonObject &routes, const QString &certificate, const QString &key)
    : m_routes(routes), m_certificate(certificate), m_key(key)
{
}

WebTestServer::~WebTestServer()
{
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
    if (!routes.open(QIODevice::WriteOnly) || routes.write(QJsonDocument(m_routes).toJson()) < 0) {
        ADD_FAILURE() << "cannot write the routes";
        return false;
    }
    routes.close();
    QStringList args{QStringLiteral(ULVO_WEB_TEST_SERVER), "--routes", routes.fileName(), "--record",
                     m_dir.filePath("record.jsonl")};
    if (!m_certificate.isEmpty())
        args << "--cert" << m_certificate << "--key" << m_key;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"), args);
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (clock.elapsed() < 15000) {
        if (!m_process->waitForReadyRead(200) && m_process->state() == QProcess::NotRunning)
            break;
        out += m_process->readAllStandardOutput();
        if (out.startsWith("READY ") && out.contains('\n')) {
            m_port = quint16(out.mid(6, out.indexOf('\n') - 6).trimmed().toUInt());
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
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            list.append(QJsonDocument::fromJson(line).object());
    return list;
}

QList<QString> WebTestServer::targets() const
{
    QList<QString> list;
    for (const QJsonObject &r : requests())
        list.append(r["target"].toString());
    return list;
}

namespace {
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
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(folder + "/server.ext");
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
        return false;
    ext.close();
    if (!run(folder, QStringList{"req", "-x509"} + ec +
                         QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Ulvo Test CA",
                                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"}) ||
        !run(folder, QStringList{"req"} + ec +
                         QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"}) ||
        !run(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "2", "-extfile", "server.ext"}))
        return false;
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
    return QJsonObject{
        {"status", status}, {"bodyB64", QString::fromLatin1(body.toBase64())}, {"headers", h}, {"mode", mode}};
}
