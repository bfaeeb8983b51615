#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Raised by the event pump once the main window has been closed: whatever device request or
// upload runs ends there, and nothing after it asks the device or the user anything. It is no
// std::exception on purpose: the handlers that report a failed step with a box let it pass;
// the window's event handlers take it, and the program then ends.
struct WindowClosed {};

// What may run while the main window talks to a device, decided here and nowhere else.
//
// A request (a catalogue, a cover, a save, an announcement, the CUE request) holds the window's
// HTTP client or its socket. Meanwhile the window keeps painting; user input waits for the
// first moments (a short request neither drops a click nor flickers the controls), then the
// device actions are disabled and the editors made read-only until the last request ends. The
// entry list is never disabled: a click on it selects the entry at once, and the handlers that
// could start another request, or change what one works on, run when the request ends.
//
// An upload holds the socket and the FTP session from its room request to its last
// announcement: "Refresh ULVO", "+Ulvo" and "Nuovo Contenuto..." are off for all of it; between
// its requests the rest of the window is at the user's hand.
class DeviceTraffic {
public:
    struct Controls {
        QList<QWidget *> actions; // off while a request runs a while
        QList<QPlainTextEdit *> memos;
        QList<QLineEdit *> edits;
        QList<QWidget *> uploadActions; // off during a whole upload
    };
    void setControls(Controls controls) { m_controls = std::move(controls); }

    // A device request of the window, for the scope's lifetime (nested ones are counted).
    class Request {
    public:
        explicit Request(DeviceTraffic &traffic);
        ~Request();
        Request(const Request &) = delete;
        Request &operator=(const Request &) = delete;

    private:
        DeviceTraffic &m_traffic;
    };
    // An upload, for the scope's lifetime.
    class Upload {
    public:
        explicit Upload(DeviceTraffic &traffic);
        ~Upload();
        Upload(const Upload &) = delete;
        Upload &operator=(const Upload &) = delete;

    private:
        DeviceTraffic &m_traffic;
    };

    // A handler reached by an event now runs later, when the running request has ended.
    bool handlersWait() const { return m_requests > 0; }
    bool uploadRunning() const { return m_upload; }
    bool actionsHeld() const { return m_held; }
    bool busy() const { return m_requests > 0 || m_upload; }

    // The event pump of the device requests: processes the window's events by the rules
    // above. Raises WindowClosed once the window has been closed.
    void pump();
    // The main window was closed: what runs ends at the next pump, and nothing new starts.
    void windowClosed() { m_closed = true; }
    bool closed() const { return m_closed; }
    // Raises WindowClosed when the window has been closed.
    void leaveIfClosed() const;

private:
    void hold(bool on);
    void setUploadActions(bool enabled);

    Controls m_controls;
    int m_requests = 0;
    bool m_upload = false;
    bool m_held = false;
    bool m_closed = false;
    QElapsedTimer m_requestClock;
    QPointer<QWidget> m_focusBeforeHold;
    QList<QPair<QPointer<QWidget>, bool>> m_heldStates; // enabled, or read-only, before
};
