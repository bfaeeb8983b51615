#pragma once
// Driver for the web stand-in (tests/websearch/web_standin.py): an HTTPS image-search
// server on 127.0.0.1:8443 and a plain HTTP picture server on 127.0.0.1:8080, for one test.
// It makes its certificates at start: a test CA (caFile()) and a server certificate for
// IP 127.0.0.1 signed by it, or, with Trust::Untrusted, by another CA nobody trusts.
// Runs only inside a network namespace (tests declared with ulvo_add_gtest(... NETNS)).
//
//     WebStandIn web;
//     web.search = WebRoute::page(WebStandIn::pageWith({web.pictureUrl("/a.jpg")}));
//     web.pictures["/a.jpg"] = WebRoute::of(testJpeg());
//     ASSERT_TRUE(web.start());
//     ScopedEnv host("ULVO_IMAGE_SEARCH_HOST", "127.0.0.1:8443"), ca("ULVO_EXTRA_CA_FILE", ...);

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;

struct WebRoute {
    int status = 200;
    QString reason;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString mode = QStringLiteral("normal"); // "normal", "drip", "big", "hang"
    qint64 bigBytes = 0;
    int delayMs = 0;

    static WebRoute of(const QByteArray &body, int delayMs = 0)
    {
        WebRoute r;
        r.body = body;
        r.delayMs = delayMs;
        return r;
    }
    static WebRoute withStatus(int status)
    {
        WebRoute r;
        r.status = status;
        r.body = "<html>" + QByteArray::number(status) + "</html>";
        return r;
    }
};

class WebStandIn {
public:
    enum class Trust { Trusted, Untrusted };
    static constexpr int kSearchPort = 8443;
    static constexpr int kPicturePort = 8080;

    explicit WebStandIn(Trust trust = Trust::Trusted);
    ~WebStandIn();
    WebStandIn(const WebStandIn &) = delete;
    WebStandIn &operator=(const WebStandIn &) = delete;

    // The answers; change them, then start() or update().
    WebRoute search = WebRoute::of("<html></html>");
    QMap<QString, WebRoute> searchByQuery; // by the decoded "q" value
    QMap<QString, WebRoute> pictures;      // by path

    [[nodiscard]] bool start();
    [[nodiscard]] bool update();

    // The CA that signed the trusted server certificate (PEM).
    QString caFile() const;
    // "127.0.0.1:8443", the value for ULVO_IMAGE_SEARCH_HOST.
    static QString searchHost();
    static QString pictureUrl(const QString &path);

    // A result page: one key "ou":" per address, each in a bit of JSON like a real page.
    static QByteArray pageWith(const QStringList &addresses);

    // Requests so far, in order, of "search" or "picture" (empty: both).
    QList<QJsonObject> requests(const QString &server = QString()) const;
    QStringList picturePaths() const;
    bool waitFor(const std::function<bool(const QList<QJsonObject> &)> &condition, int timeoutMs = 10000) const;
    QString errorOutput() const;

private:
    bool makeCertificates();
    bool writeConfig();

    Trust m_trust;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
};
