#pragma once

#include "platform/WebHttpClient.h"
#include "postersearch/PictureReader.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QPushButton;
class SearchPageFile;
class TFloatProgressBar;
class TGyrafoldLog;
class TImageSlot;

// Where the workers of one window reach the GUI thread. The window opens it at its
// creation and closes it before it goes (or when the program quits); a worker's call
// through a closed gate does not run, so no worker ever waits on, or writes into, a
// window that is gone. Shared by the window and its workers.
class TPosterGate {
public:
    // context: an object of the GUI thread that lives at least until close().
    explicit TPosterGate(QObject *context) : m_context(context) {}

    // GUI thread. Calls already waiting are dropped; their workers end.
    void close();
    bool isClosed() const;

    // Worker thread: runs fn on the GUI thread and waits until it has run. False, with fn
    // not run, when the gate is closed before it could run. An exception fn raised is
    // raised here again.
    bool runBlocking(std::function<void()> fn);

private:
    mutable std::mutex m_lock;
    QObject *m_context;
    bool m_closed = false;
};

// The worker of one poster search: fetches the result page over HTTPS into a file of its
// own, takes the picture addresses from it, fetches pictures one at a time over plain HTTP
// and hands each to the window, which puts it into the next slot; after eight it tells the
// window the search is over. It owns itself and ends by itself; nothing waits for it.
class TThreadImageRequest {
public:
    // Starts a worker on a thread of its own (the caller keeps no reference). GUI thread.
    static void Create(const QString &aStrToSearch, const QList<TImageSlot *> &aImage, TFloatProgressBar *aProgress,
                       QPushButton *aMyButton, std::shared_ptr<TPosterGate> aGate, std::shared_ptr<TGyrafoldLog> aLog);

    // Workers still running in the process.
    static int running();
    // Waits until no worker runs; false when some still do after timeoutMs.
    static bool waitForAll(int timeoutMs);

    ~TThreadImageRequest();

    // Fields, in the order the worker uses them.
    const QString strToSearch;
    QList<QPointer<TImageSlot>> Image; // the window's slots, slot 0 first; not owned
    std::function<void(TThreadImageRequest *)> NotifyAssignImage;
    std::function<void(TThreadImageRequest *)> NotifyEnd;
    QPointer<TFloatProgressBar> Progress;
    QPointer<QPushButton> MyButton;
    qint32 ImageObjectCount = 0;
    DecodedPicture memStream; // the picture being handed over
    std::unique_ptr<platform::WebHttpClient> IdHTTP1;
    QStringList listaimmagini;

    enum TDownloadResult { DRSuccess, DRHostNotFound, DRFileNotFound, DRUserCancelled, DROther };

private:
    TThreadImageRequest(const QString &aStrToSearch, const QList<TImageSlot *> &aImage, TFloatProgressBar *aProgress,
                        QPushButton *aMyButton, std::shared_ptr<TPosterGate> aGate, std::shared_ptr<TGyrafoldLog> aLog);

    void Execute();
    bool Download(const QString &aSourceURL, SearchPageFile &aDest, TDownloadResult &aDownloadResult, QString &aErrm);
    bool Download_HTM(const QString &sURL, SearchPageFile &sLocalFile);
    void LoadImage();
    void MyNotifyAssignImage(TThreadImageRequest *Sender);
    void MyNotifyEnd(TThreadImageRequest *Sender);
    void log(const QString &text);
    platform::WebHttpClient::Options clientOptions(platform::WebHttpClient::Options options) const;

    std::shared_ptr<TPosterGate> m_gate;
    std::shared_ptr<TGyrafoldLog> m_log;
};
