#pragma once

#include "device/GyrafoldLog.h"
#include "device/MovieStore.h"
#include "device/TMovieInfo.h"
#include "device/TUlvoServer.h"
#include "device/UlvoDevice.h"
#include "device/UploadConversation.h"
#include "mainlogic/FilterTexts.h"
#include "mainlogic/StripLayout.h"
#include "mainlogic/TPanelPosition.h"
#include "mainwindow/DeviceTraffic.h"

#include "cuesheet/TTrackFileList.h"

#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/UdpClient.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QVariantAnimation;
class TFormAbout;

namespace Ui {
class TForm1;
}

// The main window: the four-panel strip with the entry list, filters, editors and cover,
// and the device link (discovery, catalogue, saves, uploads). Device requests are made from the
// GUI thread in the order the handlers give them; while one runs, the window keeps painting,
// and what may run meanwhile is decided by DeviceTraffic. The class spreads over several files
// by concern:
//   UlvoGyrafoldPrincipale.cpp            start-up, face, timers, event wiring
//   UlvoGyrafoldPrincipale_Discovery.cpp  device discovery
//   UlvoGyrafoldPrincipale_Catalogue.cpp  catalogue download, entry list and filters
//   UlvoGyrafoldPrincipale_Editing.cpp    selection, cover download, editing and save
//   UlvoGyrafoldPrincipale_Strip.cpp      panel strip and navigation
//   UlvoGyrafoldPrincipale_Upload.cpp     content upload, its transfer and its announcement
//   UlvoGyrafoldPrincipale_Cover.cpp      cover upload, from disk and from the poster search
//   UlvoGyrafoldPrincipale_PosterSearch.cpp  the poster search's start
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Raised out of the constructor when the user closed the window while start-up was
    // still running (it shows early when start-up is slow): the request under way is
    // dropped, no further device is asked, and the program ends without its window.
    using StartUpAbandoned = WindowClosed;

    // The creation handler: the whole start-up, first discovery included. Raises when the
    // log cannot be created or an unguarded step of the discovery fails, and
    // StartUpAbandoned when the user closed the window meanwhile.
    void FormCreate();

    // Public methods other forms call.
    void GotoPosition(TPanelPosition aPosition);
    void SendImageToUlvo(const QString &aFileName);
    // ImagePoster shows the picture of a file; one that cannot be read or decoded leaves it.
    void showPosterFile(const QString &aFileName);
    // The entry of the item selected in ListBox1, nullptr when none is.
    TMovieInfo *selectedEntry() const;
    QString getURLAsString(const QString &aURL);
    // Announces one stored file to the device and adds its placeholder entry.
    void NotifyNewContentToServer(const QString &aHOST, const QString &aRemotePath, const QString &aFileToNotify,
                                  bool NotifyUlvoGui);
    // Asks the upload's device for the CUE sheet of an uploaded folder and announces it.
    void NotifyCUECreation(const QString &aHOST, const QString &aRemotePath, const QString &aFileToNotify);

    // Runs an action of another window that reaches the device through this one: at once,
    // or when the device request running now has ended; never once the window is closed.
    void whenDeviceIsFree(const std::function<void()> &action) { deviceAction(action); }

    // The track files of a CUE sheet, owned by the caller; uses no state of the window.
    static std::unique_ptr<TTrackFileList> getCUEFileList(const QString &aFileName);

    // Public state.
    TPanelPosition CurrentPanelPosition = ppMovieList;
    QMap<TPanelPosition, QFrame *> Dictionary;
    TMovieStore AllMoviesList;
    // Shared with the poster search's workers, which may outlive the window.
    std::shared_ptr<TGyrafoldLog> GyrafoldLog;

    // Components (the face lives in the .ui file).
    std::unique_ptr<Ui::TForm1> ui;
    QTimer *TimerSplash;
    QTimer *TimerTapKey;
    QTimer *TimerFindUlvo;
    platform::HttpClient IdHTTP1;
    platform::FtpClient IdFTP1;
    std::unique_ptr<platform::UdpClient> IdUDPClient1;
    TFormAbout *FormAbout = nullptr;

    // What the window reads of a device's answer at most; tests lower them.
    struct AnswerCaps {
        qint64 catalogue = UlvoDevice::kMaxCatalogueBytes;
        qint64 cover = UlvoDevice::kMaxCoverBytes;
    };
    static void setAnswerCaps(const AnswerCaps &caps);
    static AnswerCaps answerCaps();

    // True while a device request of the window runs: events are processed meanwhile, and
    // the handlers that could start another request wait for its end.
    bool deviceRequestRunning() const { return m_traffic.handlersWait(); }
    // The device actions are disabled and the editors read-only (a request has run a while).
    bool deviceActionsHeld() const { return m_traffic.actionsHeld(); }

    // Test access to the edit state.
    bool dataEdited() const { return DataEdited; }
    int dataEditedIndex() const { return DataEditedIndex; }
    const QStringList &ipBroadCast() const { return IpBroadCast; }
    double stripX() const { return m_stripX; }
    const TStripLayout &stripLayout() const { return m_strip; }
    static qreal opacityOf(const QWidget *widget);
    bool uploadRunning() const { return m_traffic.uploadRunning(); }
    const QStringList &filesSended() const { return FILES_SENDED; }

    // The title memo's text as it stands: the entry's own title while the user has not
    // edited the memo, else what the memo holds. The save reads it the same way.
    QString edTitleText() const;

public Q_SLOTS:
    // Lifecycle
    void FormActivate();
    void FormResize();
    void TimerSplashTimer();
    void TestClick();

    // Discovery
    void DumpBindings();
    void btnRefreshUlvoClick();
    void receiveUDPAndAddUlvo();
    bool UlvoInList(const QString &aID) const;
    void btnAddUlvoManuallyClick();
    void TimerFindUlvoTimer();
    void IdUDPServer1UDPRead();

    // Catalogue
    void getJSonMovieList(std::shared_ptr<TUlvoServer> aServer);
    void ParseJson(QString aWrapped, std::shared_ptr<TUlvoServer> aServer);

    // Entry list and filters
    void AddFilteredMovies();
    void cbUlvoFoundChange();
    void cbTipoContenutoChange();
    void ckTuttiContenutiChange();
    void ckNoCopertinaClick();
    void ckNoCopertinaChange();
    void edFiltroEnter();
    void edFiltroKeyUp();
    void TimerTapKeyTimer();

    // Strip
    void recalcPositions();
    void btnLeftClick();
    void btnRightClick();
    void ImageControlLeftMouseEnter();
    void ImageControlLeftMouseLeave();
    void ImageControlRightMouseEnter();
    void ImageControlRightMouseLeave();
    void btnCercaImmaginiWebMouseEnter();
    void btnCercaImmaginiWebMouseLeave();
    void btnCaricaLocandinaDaDiscoMouseEnter();
    void btnCaricaLocandinaDaDiscoMouseLeave();
    void PanelMovieData1Resize();

    // Editing and selection
    void edTitleChange();
    void AskToSaveChanges();
    void ButtonSendDataClick();
    void ListBox1Change();
    void getImageFromURL(const QString &aURL);

    // Cover, upload and poster search
    void btnCaricaLocandinaDaDiscoClick();
    void btnFindInUlvoClick();
    void btnSendFileClick();
    void btnCercaImmaginiWebClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Marks a device request of the window for its lifetime (a scope around the request).
    struct DeviceRequest : DeviceTraffic::Request {
        explicit DeviceRequest(TForm1 *form) : DeviceTraffic::Request(form->m_traffic) {}
    };
    // The transport calls it while a request waits: start-up's own rule, then DeviceTraffic's.
    void pumpEvents();
    // Runs a handler reached by an event: later, when a device request is running; never
    // once the window is closed.
    void deviceAction(const std::function<void()> &handler);

    void wireEvents();
    void applyTheme();
    void fadeOpacity(QWidget *widget, qreal to);
    static void setOpacity(QWidget *widget, qreal opacity);
    // Runs a handler the way the application's event loop would: a failure nobody
    // caught goes to the default error box.
    void guarded(const std::function<void()> &handler);
    // Selects an index of a combo box and runs its change handler even when the index
    // stays the same, as a programmatic selection does in the entry list's logic.
    void selectComboIndex(QComboBox *combo, int index, void (TForm1::*changeHandler)());
    void clearListBox();
    // Discovery: the probe, after junk queued on the socket is dropped; one answer listed
    // (and its catalogue downloaded) unless it is empty or its device is listed already.
    void sendProbe();
    void listDiscoveryAnswer(const QString &text, const QString &senderIp);
    TUlvoServer *selectedDevice() const;
    // The device list's items hold their device's record: added by addDeviceItem, read
    // by deviceAt (nullptr outside the list).
    void addDeviceItem(const QString &text, std::shared_ptr<TUlvoServer> server);
    std::shared_ptr<TUlvoServer> deviceAt(int index) const;
    // The answer's body, for getURLAsString and the catalogue; when the answer is cut short
    // (a limit passed, the connection lost) after part of it arrived, that part's text goes
    // to *cutShort before it raises. The body's size, whole or cut, goes to *bytesRead.
    QByteArray fetchAnswer(const QString &aURL, QString *cutShort, qint64 *bytesRead = nullptr);
    void fillEditors(const TMovieInfo &entry);
    void fillEditor(QPlainTextEdit *memo, const QString &text);
    void fillEditor(QLineEdit *edit, const QString &text);
    QString editorText(const QPlainTextEdit *memo) const;
    QString editorText(const QLineEdit *edit) const;
    void setCoverFromBytes(const QByteArray &bytes);

    // Upload
    qint64 GetDirSize(const QString &aFolder, bool aRecursive) const;
    QStringList GetFolderAudioFile(const QString &aFolder) const;
    bool FileAlreadyPresent(const QString &aFileName) const;
    int getMediaType(const QString &aPath) const;
    bool IsAudioFile(const QString &aExtension) const;
    void IdFTP1Status(const QString &AStatusText);
    void IdFTP1WorkBegin(qint64 AWorkCountMax);
    void IdFTP1Work(qint64 AWorkCount);
    void IdFTP1WorkEnd();
    // Steps from the presence check to the completion; raises on any failure.
    void uploadRoad(const QStringList &chosen, bool folderMode);

    // State (zeroed unless the creation handler sets it).
    bool DataEdited = false;
    int DataEditedIndex = -1;
    // The entry the editors belong to, kept beside its index: a refill of the list between
    // an edit and its save must not redirect the save to whatever now stands at the index.
    // Held, so it stays valid when a refresh drops the catalogue it came from.
    std::shared_ptr<TMovieInfo> DataEditedEntry;
    qint64 TotalFileSize = 0;
    QStringList IpList;
    QStringList IpBroadCast;
    bool NEED_TO_SEND_OTHER_FILES = false;
    bool NEED_PLAYLIST = false;
    QString FILE_TO_SEND;
    QStringList FILES_SENDED;
    qint64 FILE_TO_SEND_SIZE = 0;
    QString REMOTE_FTP_PATH;
    std::shared_ptr<TUlvoServer> ULVO_TO_SEND; // held: a refresh during the upload cannot free it
    QChar chDelimiter;
    qint64 LastLogWorkCount = 0;
    // The conversation of the last upload: its device's address serves the announcements.
    std::unique_ptr<UploadConversation> m_conversation;

    TStripLayout m_strip;
    double m_stripX = 0;
    QVariantAnimation *m_stripAnimation = nullptr;
    QMap<QWidget *, QPointer<QPropertyAnimation>> m_fades;
    // One-line edits report a change only when the user commits an edited text.
    QMap<QObject *, bool> m_lineEditDirty;
    // The text each editor was filled with, kept until the user edits that editor. Qt's
    // editors do not give a text back as it was set (a memo reads U+00A0 as a blank and
    // U+2028, U+2029 and CR LF as LF; a one-line edit keeps 32767 characters), and a text
    // the user did not touch is saved as the entry had it.
    struct FilledText {
        QString text;
        bool edited = false;
    };
    QMap<const QObject *, FilledText> m_filled;
    bool m_filling = false;

    // What may run while a device request or an upload runs.
    DeviceTraffic m_traffic;
    // Runs of the selection handler, so a selection that waited can tell it has been served.
    quint64 m_selectionRuns = 0;
    // The creation handler is running; since when.
    bool m_creating = false;
    QElapsedTimer m_creationClock;
};

extern TForm1 *Form1;
