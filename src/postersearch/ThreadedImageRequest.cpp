/*
 * Runs each poster search on a detached thread. The worker downloads the search page into a
 * temporary file, takes picture addresses from it, then fetches and decodes pictures one at a
 * time. Every handover to the window goes through TPosterGate::runBlocking, which queues a call on
 * the GUI thread and blocks the worker until that call has run or the gate is closed; a closed
 * gate makes the worker stop. memStream and ImageObjectCount are written on the worker thread and
 * read by MyNotifyAssignImage on the GUI thread only while the worker is blocked. A process-wide
 * registry counts live workers for running() and waitForAll().
 */
#include "postersearch/ThreadedImageRequest.h"

#include "device/GyrafoldLog.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/TextHelpers.h"
#include "postersearch/FloatProgressBar.h"
#include "postersearch/ImageSlot.h"
#include "websearch/ImageSearch.h"
#include "websearch/PosterSearchText.h"
#include "websearch/SearchPageFile.h"
#include "websearch/StripHTML.h"

#include <QMetaObject>
#include <QPushButton>

#include <chrono>
#include <exception>
#include <thread>

namespace {

// How often a waiting worker looks whether its gate was closed.
constexpr auto kGatePoll = std::chrono::milliseconds(50);

// The workers alive in the process. Never destroyed: a worker may still end while the
// program's statics go.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    // This is the number of workers started and not yet finished, changed only under lock; changed
    // is signalled on each decrement.
    int count = 0;
};
Registry &registry()
{
    static Registry *r = new Registry;
    return *r;
}

// This is shared by the waiting worker and the queued GUI lambda; all its fields are read and
// written under its lock.
struct PendingCall {
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    bool abandoned = false;
    std::function<void()> fn;
    std::exception_ptr error;
};

} // namespace

// ---- gate ------------------------------------------------------------------------------

void TPosterGate::close()
{
    std::lock_guard lock(m_lock);
    m_closed = true;
    m_context = nullptr;
}

bool TPosterGate::isClosed() const
{
    std::lock_guard lock(m_lock);
    return m_closed;
}

bool TPosterGate::runBlocking(std::function<void()> fn)
{
    auto call = std::make_shared<PendingCall>();
    call->fn = std::move(fn);
    {
        // Posting under the lock: close() cannot let the context go meanwhile.
        std::lock_guard lock(m_lock);
        if (m_closed)
            return false;
        // The lambda holds the PendingCall by shared_ptr, so it stays valid even after the worker
        // has given up and returned.
        QMetaObject::invokeMethod(
            m_context,
            [call] {
                std::lock_guard callLock(call->lock);
                // The worker sets abandoned under the same lock, so fn either runs to the end or
                // not at all.
                if (call->abandoned)
                    return;
                try {
                    call->fn();
                } catch (...) {
                    // A throw from fn is kept and raised again on the worker thread below, not on
                    // the GUI thread.
                    call->error = std::current_exception();
                }
                call->ran = true;
                call->done.notify_all();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock callLock(call->lock);
    while (!call->ran) {
        // close() does not signal this condition variable, so a timed wait is needed to notice the
        // closed gate. While waiting, the lock is released so the GUI lambda can take it.
        call->done.wait_for(callLock, kGatePoll);
        // ran is checked again because the call may have finished during the last wait; then the
        // result must be returned, not dropped.
        if (!call->ran && isClosed()) {
            // Whatever is still queued will find the call abandoned and do nothing.
            call->abandoned = true;
            return false;
        }
    }
    if (call->error)
        std::rethrow_exception(call->error);
    return true;
}

// ---- worker ----------------------------------------------------------------------------

TThreadImageRequest::TThreadImageRequest(const QString &aStrToSearch, const QList<TImageSlot *> &aImage,
                                         TFloatProgressBar *aProgress, QPushButton *aMyButton,
                                         std::shared_ptr<TPosterGate> aGate, std::shared_ptr<TGyrafoldLog> aLog)
    : strToSearch(aStrToSearch), Progress(aProgress), MyButton(aMyButton), m_gate(std::move(aGate)),
      m_log(std::move(aLog))
{
    NotifyEnd = [this](TThreadImageRequest *sender) { MyNotifyEnd(sender); };
    NotifyAssignImage = [this](TThreadImageRequest *sender) { MyNotifyAssignImage(sender); };
    for (TImageSlot *slot : aImage)
        Image.append(QPointer<TImageSlot>(slot));
}

TThreadImageRequest::~TThreadImageRequest() = default;

void TThreadImageRequest::Create(const QString &aStrToSearch, const QList<TImageSlot *> &aImage,
                                 TFloatProgressBar *aProgress, QPushButton *aMyButton,
                                 std::shared_ptr<TPosterGate> aGate, std::shared_ptr<TGyrafoldLog> aLog)
{
    std::unique_ptr<TThreadImageRequest> worker(
        new TThreadImageRequest(aStrToSearch, aImage, aProgress, aMyButton, std::move(aGate), std::move(aLog)));
    Registry &r = registry();
    {
        std::lock_guard lock(r.lock);
        // The count goes up before the thread starts, so waitForAll() cannot see zero while a
        // worker is about to begin.
        ++r.count;
    }
    try {
        // The lambda owns the worker. If std::thread throws, the lambda and worker are destroyed,
        // and the catch below undoes the count.
        std::thread([worker = std::move(worker)]() mutable {
            worker->Execute();
            // The worker is destroyed before the count drops, so a true from waitForAll() means no
            // worker object is left.
            worker.reset(); // frees itself when its body ends
            Registry &r = registry();
            std::lock_guard lock(r.lock);
            --r.count;
            r.changed.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(r.lock);
        --r.count;
        r.changed.notify_all();
        throw;
    }
}

int TThreadImageRequest::running()
{
    Registry &r = registry();
    std::lock_guard lock(r.lock);
    return r.count;
}

bool TThreadImageRequest::waitForAll(int timeoutMs)
{
    Registry &r = registry();
    std::unique_lock lock(r.lock);
    // This returns true at once when no worker is running, and false if the count is still above
    // zero after timeoutMs.
    return r.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&r] { return r.count == 0; });
}

// Each client made by this worker gets a cancel check tied to the gate, so closing the window
// stops a transfer that is still running.
platform::WebHttpClient::Options TThreadImageRequest::clientOptions(platform::WebHttpClient::Options options) const
{
    // A request of a window that is gone (the program is ending) stops at once.
    options.cancelled = [gate = m_gate] { return gate->isClosed(); };
    return options;
}

void TThreadImageRequest::log(const QString &text)
{
    if (m_log)
        m_log->WriteLog(text);
}

void TThreadImageRequest::Execute()
{
    // Any error ends the worker; it is never shown.
    try {
        {
            // The page file is scoped to this block, so it is gone before the pictures are
            // fetched.
            SearchPageFile page(platform::tempFolder());
            log(QStringLiteral("TMP FILE: \"") + page.path() + QLatin1Char('"'));
            log(QStringLiteral("Generated TMP FILE"));
            const QString address = websearch::searchAddress(websearch::imageSearchHost(), strToSearch);
            if (!Download_HTM(address, page)) {
                log(QStringLiteral("Error in HTML file download"));
                return;
            }
            log(QStringLiteral("Read From FILE"));
            listaimmagini = StripHTML(page.readJoined());
        } // the page file goes here
        // With no addresses, no picture client is made and the window is not told the search
        // ended.
        if (!listaimmagini.isEmpty())
            LoadImage();
    } catch (...) {
    }
}

bool TThreadImageRequest::Download(const QString &aSourceURL, SearchPageFile &aDest, TDownloadResult &aDownloadResult,
                                   QString &aErrm)
{
    aErrm.clear();
    aDownloadResult = DROther;
    std::unique_ptr<platform::WebHttpClient> client;
    try {
        client = std::make_unique<platform::WebHttpClient>(clientOptions(websearch::pageClientOptions()));
        aDest.write(client->get(aSourceURL));
    } catch (const platform::PlatformError &e) {
        // This is -1 when no client was made or no status line arrived, for example when the
        // connection failed; otherwise it is the HTTP code, such as 404.
        const long status = client && !client->lastStatusLine().isEmpty() ? client->lastStatusCode() : -1;
        aErrm = websearch::downloadErrorText(e.message(), status);
        log(aErrm);
        return false;
    }
    aDownloadResult = DRSuccess;
    return true;
}

bool TThreadImageRequest::Download_HTM(const QString &sURL, SearchPageFile &sLocalFile)
{
    TDownloadResult result;
    QString errm;
    return Download(sURL, sLocalFile, result, errm);
}

void TThreadImageRequest::LoadImage()
{
    try {
        IdHTTP1 = std::make_unique<platform::WebHttpClient>(clientOptions(websearch::pictureClientOptions()));
    } catch (const platform::PlatformError &) {
        return; // no client, no picture
    }
    ImageObjectCount = 0;
    qsizetype i = 0;
    // Addresses are tried in order; a failed download takes no slot, so the next picture goes to
    // the same slot.
    while (i < listaimmagini.size()) {
        // The window is gone: there is nowhere to put a picture.
        if (m_gate->isClosed())
            return;
        QByteArray body;
        try {
            body = IdHTTP1->get(platform::trimControls(listaimmagini.at(i)));
        } catch (const platform::PlatformError &) {
            ++i; // skipped without a word
            continue;
        }
        // Decoded here, not on the GUI thread: a large picture never holds the window.
        memStream = decodePicture(body);
        body.clear();
        // False means the gate closed before the window took the picture, so the worker ends
        // without touching the window again.
        if (!m_gate->runBlocking([this] { NotifyAssignImage(this); }))
            return;
        // Undecodable and empty bodies count too, so each body handed over uses one slot.
        ++ImageObjectCount;
        ++i;
        memStream = DecodedPicture();
        // With eight slots, the eighth handed body ends the search; if the addresses run out
        // first, the loop ends without the end notification.
        if (ImageObjectCount == Image.size()) {
            IdHTTP1.reset();
            m_gate->runBlocking([this] { NotifyEnd(this); });
            return;
        }
    }
}

void TThreadImageRequest::MyNotifyAssignImage(TThreadImageRequest *Sender)
{
    if (!Sender)
        return;
    if (Sender->ImageObjectCount < Image.size()) {
        // QPointer gives null for a slot that was destroyed, and that body is then dropped.
        if (TImageSlot *slot = Image.at(Sender->ImageObjectCount)) {
            // Data that is no picture leaves the slot as it was; an empty body clears it.
            if (Sender->memStream.kind == DecodedPicture::Picture)
                slot->setBitmap(Sender->memStream.image);
            else if (Sender->memStream.kind == DecodedPicture::Empty)
                slot->clearBitmap();
        }
    }
    // Each handed body adds 12.5, so eight bring the bar to 100.
    if (Progress)
        Progress->setProgress(Progress->progress() + 12.5);
}

void TThreadImageRequest::MyNotifyEnd(TThreadImageRequest *Sender)
{
    if (Progress) {
        // Sender is this worker when called from LoadImage, so the bar is reset to 0 before it is
        // hidden.
        if (Sender)
            Progress->setProgress(0);
        Progress->hide();
    }
    if (MyButton)
        MyButton->setText(QStringLiteral("Cerca"));
}
