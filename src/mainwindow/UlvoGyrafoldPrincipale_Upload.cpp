// Content upload: the send choice and the browser, then the upload conversation (room
// request, FTP stores, CUE request, announcements) with its progress shown and its
// placeholder entries added.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/UlvoDevice.h"
#include "device/UploadRequests.h"
#include "filebrowser/GyrafoldOpenFile.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/PlatformError.h"

// Does nothing while an upload runs; otherwise asks for the kind of content, opens the browser
// with that kind's mask, collects the paths and passes them to uploadRoad, whose failures end in
// the handlers below.
void TForm1::btnSendFileClick()
{
    if (m_traffic.uploadRunning())
        return;
    // A fresh list of chosen paths; the files of the last upload are forgotten.
    QStringList chosen;
    // Cleared before the dialogs, so even a cancelled choice leaves no names from the previous
    // upload.
    FILES_SENDED.clear();
    if (DataEdited)
        AskToSaveChanges();
    if (!FormSceltaFileDaInviare || FormSceltaFileDaInviare->exec() != QDialog::Accepted)
        return;
    // The chosen filter picks the browser mask, and index 3 also turns on folder mode below.
    const qint32 kind = FormSceltaFileDaInviare->FilterIndex;
    const QString mask = Upload::browserMask(kind);
    GyrafoldLog->WriteLog(mask);
    // With devices listed but none selected, the first is selected through its change handler, so
    // uploadRoad reads a real index.
    if (ui->cbUlvoFound->currentIndex() < 0 && ui->cbUlvoFound->count() > 0)
        selectComboIndex(ui->cbUlvoFound, 0, &TForm1::cbUlvoFoundChange);
    // The browser's selected entries in list order, or the file it was given.
    if (FormOpenFile && FormOpenFile->ApriConFiltro(mask)) {
        // The folder and each name are joined with no separator added between them.
        const QString folder = FormOpenFile->getCurrentPath();
        for (int i = 0; i < FormOpenFile->ListBox1->count(); ++i) {
            const QListWidgetItem *item = FormOpenFile->ListBox1->item(i);
            if (item->isSelected())
                chosen.append(folder + item->text());
        }
        // With nothing selected, the browser's FileName stands alone; a cancelled browser leaves
        // chosen empty and the upload returns inside the try.
        if (chosen.isEmpty())
            chosen.append(FormOpenFile->FileName);
    }

    // From here to the completion, one failure handler.
    const DeviceTraffic::Upload upload(m_traffic);
    // The traffic guard above is made before the try, so it is held through both handlers too.
    try {
        if (chosen.isEmpty())
            return;
        uploadRoad(chosen, kind == 3);
    } catch (const WindowClosed &) {
        // The program is ending: nothing more goes to the device, not even a goodbye.
        IdFTP1.abandon();
        // Rethrown so the window's closing goes on past this handler.
        throw;
    } catch (const std::exception &e) {
        // A PlatformError gives its own message; any other exception its what() text, read in the
        // local 8-bit encoding.
        const QString text = dynamic_cast<const platform::PlatformError *>(&e)
                                 ? static_cast<const platform::PlatformError &>(e).message()
                                 : QString::fromLocal8Bit(e.what());
        platform::dialogs().showMessage(text);
        // The bar may have been shown by events.granted; hiding it and dropping the FTP session
        // leave the next upload starting from nothing.
        ui->ProgressBar1->hide();
        IdFTP1.disconnect();
    }
}

// Builds the plan from the chosen paths and the selected device, then runs the conversation; its
// events fill REMOTE_FTP_PATH, NEED_PLAYLIST, NEED_TO_SEND_OTHER_FILES and FILES_SENDED, which
// IdFTP1WorkEnd reads when a store ends.
void TForm1::uploadRoad(const QStringList &chosen, bool folderMode)
{
    // Each path is followed by a newline; the first follows the heading directly.
    QString opened = QStringLiteral("Opened Files:");
    for (const QString &path : chosen)
        opened += path + QLatin1Char('\n');
    GyrafoldLog->WriteLog(opened);
    // Reset before the conversation; events.storing sets it again for each store.
    NEED_TO_SEND_OTHER_FILES = false;
    // A folder upload sends the folder that holds the chosen file.
    QString first = chosen.first();
    if (folderMode)
        first = Upload::folderPart(first);
    // The name part is matched against the MovieFile of each listed entry; a match stops the
    // upload with kAlreadyPresent before any device traffic.
    if (FileAlreadyPresent(Upload::namePart(first)))
        throw platform::PlatformError(Upload::kAlreadyPresent);
    FILE_TO_SEND = first;
    // A folder is sized without recursion; otherwise only the first chosen file is sized, even
    // when several were chosen.
    FILE_TO_SEND_SIZE = folderMode ? GetDirSize(FILE_TO_SEND, false) : Upload::FileSize(FILE_TO_SEND);
    GyrafoldLog->WriteLog(QStringLiteral("Send file: ") + first + QStringLiteral(" Size: ") +
                          QString::number(FILE_TO_SEND_SIZE));
    ULVO_TO_SEND = deviceAt(ui->cbUlvoFound->currentIndex());
    // A null device stops the upload with kNoDevice before the conversation is made.
    if (!ULVO_TO_SEND)
        throw platform::PlatformError(Upload::kNoDevice);
    GyrafoldLog->WriteLog(QStringLiteral("To ULVO: ") + ULVO_TO_SEND->UlvoIP);

    UploadConversation::Plan plan;
    plan.deviceIp = ULVO_TO_SEND->UlvoIP;
    plan.folderMode = folderMode;
    plan.folder = FILE_TO_SEND;
    // A folder upload sends the audio files GetFolderAudioFile finds in it; otherwise every chosen
    // path.
    plan.files = folderMode ? GetFolderAudioFile(FILE_TO_SEND) : chosen;
    plan.size = FILE_TO_SEND_SIZE;

    UploadConversation::Events events;
    events.refused = [](const QString &message) { platform::dialogs().showMessage(message); };
    // On a granted request the remote folder is kept for the announcements, and NEED_PLAYLIST
    // makes the completion ask for a CUE sheet instead of announcing each file.
    events.granted = [this, folderMode] {
        REMOTE_FTP_PATH = m_conversation->remoteFolder();
        NEED_PLAYLIST = folderMode;
        ui->ProgressBar1->setValue(0);
        ui->ProgressBar1->show();
    };
    // Per store: othersFollow decides whether IdFTP1WorkEnd stops early. If three files report
    // true, true, false, only the third store's end announces all three paths kept here.
    events.storing = [this, folderMode](int, bool othersFollow, const QString &path) {
        NEED_TO_SEND_OTHER_FILES = othersFollow;
        if (!folderMode)
            FILES_SENDED.append(path);
    };
    // The FTP status, begin, progress and end callbacks, forwarded to the IdFTP1 handlers below.
    events.ftp = {[this](const QString &text) { IdFTP1Status(text); }, [this](qint64 size) { IdFTP1WorkBegin(size); },
                  [this](qint64 sent) { IdFTP1Work(sent); }, [this] { IdFTP1WorkEnd(); }};
    // Made anew for each upload and kept in the member, since the completion, announcements and
    // CUE request use its host, remote folder and requests.
    m_conversation =
        std::make_unique<UploadConversation>(UploadConversation::Clients{*IdUDPClient1, IdFTP1, IdHTTP1},
                                             [log = GyrafoldLog](const QString &line) { log->WriteLog(line); });
    m_conversation->run(plan, events);
}

void TForm1::IdFTP1Status(const QString &AStatusText)
{
    GyrafoldLog->WriteLog(QStringLiteral("STATUS ") + AStatusText);
}

void TForm1::IdFTP1WorkBegin(qint64 AWorkCountMax)
{
    // The store's size is kept for the percentage and the log mark reset, so each file's progress
    // is logged from zero.
    TotalFileSize = AWorkCountMax;
    LastLogWorkCount = 0;
}

void TForm1::IdFTP1Work(qint64 AWorkCount)
{
    // An empty line means no log line is due since LastLogWorkCount; only a written line moves the
    // mark.
    const QString line = Upload::progressLogLine(AWorkCount, TotalFileSize, LastLogWorkCount);
    if (!line.isEmpty()) {
        GyrafoldLog->WriteLog(line);
        LastLogWorkCount = AWorkCount;
    }
    ui->ProgressBar1->setValue(Upload::progressPercent(AWorkCount, TotalFileSize));
    // The window's events run meanwhile: the store waits on a worker while the pump runs.
}

// Each store's end lands here; only the last goes on to the CUE request or to announcing every
// kept file, then ends the FTP session.
void TForm1::IdFTP1WorkEnd()
{
    GyrafoldLog->WriteLog(QStringLiteral("SEND Completed"));
    if (NEED_TO_SEND_OTHER_FILES)
        return;
    // The last store has been answered: the completion.
    if (NEED_PLAYLIST) {
        GyrafoldLog->WriteLog(QStringLiteral("Finish FTP, CUE CREATION :") + REMOTE_FTP_PATH + QStringLiteral(" - ") +
                              FILE_TO_SEND);
        NotifyCUECreation(m_conversation->host(), REMOTE_FTP_PATH, FILE_TO_SEND);
    } else {
        for (int i = 0; i < FILES_SENDED.size(); ++i) {
            // Only the last announcement carries NotifyUlvoGui true: two files give false, then
            // true.
            const bool last = i == FILES_SENDED.size() - 1;
            GyrafoldLog->WriteLog(QStringLiteral("Finish FTP, FILES_SENDED COUNT > 0, Index = ") + QString::number(i) +
                                  QStringLiteral(", ") + REMOTE_FTP_PATH + QStringLiteral(" - ") + FILES_SENDED.at(i) +
                                  QStringLiteral(" NOTIFY = ") +
                                  (last ? QStringLiteral("True") : QStringLiteral("False")));
            NotifyNewContentToServer(m_conversation->host(), REMOTE_FTP_PATH, FILES_SENDED.at(i), last);
        }
    }
    // Also reached with FILES_SENDED empty, where the loop sends nothing.
    IdFTP1.disconnect();
}

// Announces one uploaded file through m_conversation and, given an identifier, adds a placeholder
// entry; the bar is hidden and FTP dropped on every call.
void TForm1::NotifyNewContentToServer(const QString &, const QString &aRemotePath, const QString &aFileToNotify,
                                      bool NotifyUlvoGui)
{
    ui->ProgressBar1->hide();
    IdFTP1.disconnect();
    // The remote name is the remote folder plus the local file's name part; the media code comes
    // from the local path.
    const QString remoteName = aRemotePath + Upload::namePart(aFileToNotify);
    const int code = getMediaType(aFileToNotify);
    UploadConversation::Announced announced;
    {
        // The DeviceRequest guard spans only the announce call.
        const DeviceRequest request(this);
        announced = m_conversation->announce(remoteName, code, NotifyUlvoGui);
    }
    // A failed announce is shown and logged, yet the code below still runs and acts on
    // announced.id.
    if (announced.failed) {
        platform::dialogs().showMessage(Upload::kServerMessage + announced.answer);
        GyrafoldLog->WriteLog(Upload::kError + announced.failure);
        GyrafoldLog->WriteLog(Upload::kError + announced.answer);
    }
    ui->ProgressBar1->setValue(0);
    if (announced.id > 0) {
        // The placeholder entry, until the next refresh brings the device's own.
        const QString title = Upload::namePart(aFileToNotify);
        auto entry = std::make_shared<TMovieInfo>(announced.idText, title, Upload::kPlaceholderImage, ULVO_TO_SEND);
        entry->MovieDirector = Upload::kPlaceholderText;
        entry->MovieCast = Upload::kPlaceholderText;
        entry->MovieYear = Upload::kPlaceholderNumber;
        entry->MovieDuration = Upload::kPlaceholderNumber;
        entry->MediaType = code;
        const int shown = ui->cbTipoContenuto->currentIndex();
        // The entry joins the visible list only when it fits the content filter: index 1 takes
        // code 4, index 0 codes 1 to 3; a code 2 file while index 1 is shown goes only into
        // AllMoviesList.
        const bool listed = (shown == 1 && code == 4) || (shown == 0 && code >= 1 && code <= 3);
        if (listed) {
            ui->ListBox1->addEntry(entry);
            // The selection handler downloads the new entry's cover; a failure there is
            // reported as for any selection and the remaining announcements go on.
            if (CurrentPanelPosition == ppMovieList)
                ui->ListBox1->setCurrentRow(ui->ListBox1->count() - 1);
        }
        // Added to the full list, keyed by title, whether shown or not.
        AllMoviesList.Add(title, entry);
    } else {
        platform::dialogs().showMessage(Upload::kNoIdentifier);
    }
}

// Asks for the CUE sheet of the uploaded folder and, when the reply parses, announces what it
// names with NotifyUlvoGui true.
void TForm1::NotifyCUECreation(const QString &aHOST, const QString &aRemotePath, const QString &aFileToNotify)
{
    // The sheet is asked of the upload's device, whatever the device list shows by now.
    UploadConversation::CueReply answer;
    {
        const DeviceRequest request(this);
        answer = m_conversation->cue(aRemotePath, Upload::namePart(aFileToNotify));
    }
    const QString &reply = answer.reply;
    // A socket that failed while waiting: what arrived (nothing), then the error below.
    if (answer.readFailed)
        platform::dialogs().showMessage(reply);
    QString dirPart, name, error;
    // The reply is split into the folder part and name for the announcement, or error is filled
    // and shown with the bar hidden.
    if (Upload::parseCueReply(reply, &dirPart, &name, &error)) {
        NotifyNewContentToServer(aHOST, dirPart, name, true);
    } else {
        ui->ProgressBar1->hide();
        platform::dialogs().showMessage(error);
    }
}

// This and the helpers below hand their work to the Upload namespace.
qint64 TForm1::GetDirSize(const QString &aFolder, bool aRecursive) const
{
    return Upload::GetDirSize(aFolder, aRecursive);
}

QStringList TForm1::GetFolderAudioFile(const QString &aFolder) const
{
    return Upload::GetFolderAudioFile(aFolder);
}

// Scans only the entries now listed, comparing names exactly, so differing case counts as a
// different file.
bool TForm1::FileAlreadyPresent(const QString &aFileName) const
{
    for (int i = 0; i < ui->ListBox1->count(); ++i) {
        const TMovieInfo *entry = ui->ListBox1->entryAt(i);
        if (entry && entry->MovieFile == aFileName)
            return true;
    }
    return false;
}

int TForm1::getMediaType(const QString &aPath) const
{
    return Upload::getMediaType(aPath);
}

bool TForm1::IsAudioFile(const QString &aExtension) const
{
    return Upload::IsAudioFile(aExtension);
}
