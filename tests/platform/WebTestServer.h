#pragma once
// Driver for tests/platform/web_test_server.py: a scripted HTTP or HTTPS server on a free port
// of 127.0.0.1 that records every request target. Network namespace only (NETNS tests).

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

class WebTestServer {
public:
    // routes: {path: route} as the script's docstring says. certificate/key: PEM files for
    // HTTPS; empty: plain HTTP.
    explicit WebTestServer(const QJsonObject &routes, const QString &certificate = {}, const QString &key = {});
    ~WebTestServer();

    // Starts the server; adds a test failure and returns false when it does not come up.
    [[nodiscard]] bool start();
    quint16 port() const { return m_port; }
    // Every request so far, in order: {"target", "method", "version", "headers"}.
    QList<QJsonObject> requests() const;
    QList<QString> targets() const;

private:
    QJsonObject m_routes;
    QString m_certificate, m_key;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// A CA and a server certificate made with openssl for this test run.
struct TestCertificates {
    QString caFile;      // the CA's certificate (PEM)
    QString certificate; // server certificate signed by the CA, for the name "localhost" only
    QString key;
};
// Makes them in folder; adds a test failure and returns false when openssl fails.
[[nodiscard]] bool makeTestCertificates(const QString &folder, TestCertificates *out);

// A route as the script takes it.
QJsonObject route(int status, const QByteArray &body = {}, const QList<QPair<QString, QString>> &headers = {},
                  const QString &mode = QStringLiteral("normal"));

// A port on 127.0.0.1 whose listen queue is full and never accepted: a connection to it
// waits in its set-up (the SYN gets no answer) until the client gives up.
class FullBacklogPort {
public:
    FullBacklogPort();
    ~FullBacklogPort();
    FullBacklogPort(const FullBacklogPort &) = delete;
    FullBacklogPort &operator=(const FullBacklogPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    QList<int> m_fillers;
    quint16 m_port = 0;
};
