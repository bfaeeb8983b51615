// Content upload: the send choice, the room request, the FTP stores with their progress,
// and the completion (CUE request, announcements, placeholder entries).
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/UlvoDevice.h"
#include "device/UploadRequests.h"
#include "filebrowser/GyrafoldOpenFile.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
// Restores the window's actions however the upload ends. While it runs, the window's event
// pump keeps the window live (see TForm1::pumpEvents).
struct UploadRun {
    std::function<void(bool)> set;
    explicit UploadRun(std::function<void(bool)> setter) : set(std::move(setter)) { set(true); }
    ~UploadRun() { set(false); }
};
} // namespace

void TForm1::setUploadRunning(bool running)
{
    m_uploadRunning = running;
    for (QWidget *action : {static_cast<QWidget *>(ui->btnRefreshUlvo), static_cast<QWidget *>(ui->btnAddUlvoManually),
                            static_cast<QWidget *>(ui->btnSendFile)})
        action->setEnabled(!running);
}

void TForm1::btnSendFileClick()
{
    if (m_uploadRunning)
        return;
    // 1.
    QStringList chosen;
    FILES_SENDED.clear();
    // 2.
    if (DataEdited)
        AskToSaveChanges();
    // 3.
    if (!FormSceltaFileDaInviare || FormSceltaFileDaInviare->exec() != QDialog::Accepted)
        return;
    // 4.
    const qint32 kind = FormSceltaFileDaInviare->FilterIndex;
    const QString mask = kind == 1 ? FilterVideo : kind == 2 ? FilterAudio : FilterAudioFolder;
    GyrafoldLog->WriteLog(mask);
    // 5.
    if (ui->cbUlvoFound->currentIndex() < 0 && ui->cbUlvoFound->count() > 0)
        selectComboIndex(ui->cbUlvoFound, 0, &TForm1::cbUlvoFoundChange);
    // 6.
    if (FormOpenFile && FormOpenFile->ApriConFiltro(mask)) {
        const QString folder = FormOpenFile->getCurrentPath();
        for (int i = 0; i < FormOpenFile->ListBox1->count(); ++i) {
            const QListWidgetItem *item = FormOpenFile->ListBox1->item(i);
            if (item->isSelected())
                chosen.append(folder + item->text());
        }
        if (chosen.isEmpty())
            chosen.append(FormOpenFile->FileName);
    }

    // 7. to 13. and the completion, under one handler.
    UploadRun run([this](bool on) { setUploadRunning(on); });
    try {
        if (chosen.isEmpty())
            return;
        uploadRoad(chosen, kind == 3);
    } catch (const std::exception &e) {
        const QString text = dynamic_cast<const platform::PlatformError *>(&e)
                                 ? static_cast<const platform::PlatformError &>(e).message()
                                 : QString::fromLocal8Bit(e.what());
        platform::dialogs().showMessage(text);
        ui->ProgressBar1->hide();
        IdFTP1.disconnect();
    }
}

void TForm1::uploadRoad(const QStringList &chosen, bool folderMode)
{
    // 8.
    QString opened = QStringLiteral("Opened Files:");
    for (const QString &path : chosen)
        opened += path + QLatin1Char('\n');
    GyrafoldLog->WriteLog(opened);
    NEED_TO_SEND_OTHER_FILES = false;
    // 9.
    QString first = chosen.first();
    if (folderMode)
        first = Upload::folderPart(first);
    // 10.
    if (FileAlreadyPresent(Upload::namePart(first)))
        throw platform::PlatformError(Upload::kAlreadyPresent);
    // 11.
    FILE_TO_SEND = first;
    FILE_TO_SEND_SIZE = folderMode ? GetDirSize(FILE_TO_SEND, false) : Upload::FileSize(FILE_TO_SEND);
    GyrafoldLog->WriteLog(QStringLiteral("Send file: ") + first + QStringLiteral(" Size: ") +
                          QString::number(FILE_TO_SEND_SIZE));
    // 12.
    ULVO_TO_SEND = deviceAt(ui->cbUlvoFound->currentIndex());
    if (!ULVO_TO_SEND)
        throw platform::PlatformError(Upload::kNoDevice);
    GyrafoldLog->WriteLog(QStringLiteral("To ULVO: ") + ULVO_TO_SEND->UlvoIP);

    // Every name the device will get must arrive as it is sent: refused before asking for room.
    QStringList names;
    if (folderMode) {
        names = GetFolderAudioFile(FILE_TO_SEND);
        names.prepend(Upload::namePart(FILE_TO_SEND));
    } else {
        for (const QString &path : chosen)
            names.append(Upload::namePart(path));
    }
    for (const QString &name : names) {
        const QString refusal = Upload::uncarriableName(name);
        if (!refusal.isEmpty())
            throw platform::PlatformError(refusal);
    }

    // 13. The room request: only the upload's device may answer it.
    const QString deviceIp = ULVO_TO_SEND->UlvoIP;
    Upload::discardWaiting(*IdUDPClient1);
    IdUDPClient1->setHost(deviceIp);
    IdUDPClient1->setPort(UlvoDevice::kUdpPort);
    IdUDPClient1->send(Upload::roomRequest(FILE_TO_SEND_SIZE));
    const qint64 sentAt = Upload::nowMs();
    const QString reply = Upload::readAnswerFrom(*IdUDPClient1, deviceIp, sentAt, UlvoDevice::kRoomReplyMs, false,
                                                 [this](const QString &sender) {
                                                     GyrafoldLog->WriteLog(QStringLiteral("Answer from ") + sender +
                                                                           QStringLiteral(" dropped"));
                                                 },
                                                 {});
    switch (Upload::classifyRoomReply(reply, &REMOTE_FTP_PATH)) {
    case Upload::RoomAnswer::NoRoom:
        platform::dialogs().showMessage(Upload::kNoRoom);
        return;
    case Upload::RoomAnswer::Unexpected:
        platform::dialogs().showMessage(Upload::kUnexpectedAnswer);
        return;
    case Upload::RoomAnswer::Granted:
        break;
    }
    ui->ProgressBar1->setValue(0);
    ui->ProgressBar1->show();

    // The FTP connection, to the device that granted the upload.
    m_ftpHost = deviceIp;
    IdFTP1.setEvents({[this](const QString &text) { IdFTP1Status(text); },
                      [this](qint64 size) { IdFTP1WorkBegin(size); }, [this](qint64 sent) { IdFTP1Work(sent); },
                      [this] { IdFTP1WorkEnd(); }});
    IdFTP1.connect(m_ftpHost, UlvoDevice::kFtpPort, UlvoDevice::kFtpUser, UlvoDevice::kFtpPassword);

    if (folderMode) {
        GyrafoldLog->WriteLog(QStringLiteral("SEND FOLDER"));
        IdFTP1.makeDirAndEnter(Upload::namePart(FILE_TO_SEND));
        NEED_PLAYLIST = true;
        names.removeFirst();
        for (int i = 0; i < names.size(); ++i) {
            NEED_TO_SEND_OTHER_FILES = i + 1 < names.size();
            IdFTP1.store(FILE_TO_SEND + chDelimiter + names.at(i), names.at(i));
        }
    } else {
        NEED_PLAYLIST = false;
        for (int i = 0; i < chosen.size(); ++i) {
            const QString &path = chosen.at(i);
            NEED_TO_SEND_OTHER_FILES = i + 1 < chosen.size();
            FILES_SENDED.append(path);
            GyrafoldLog->WriteLog(QStringLiteral("Send File:") + path + QStringLiteral(" NEED OTHER:") +
                                  (NEED_TO_SEND_OTHER_FILES ? QStringLiteral("True") : QStringLiteral("False")));
            IdFTP1.store(path, Upload::namePart(path));
        }
    }
}

void TForm1::IdFTP1Status(const QString &AStatusText)
{
    GyrafoldLog->WriteLog(QStringLiteral("STATUS ") + AStatusText);
}

void TForm1::IdFTP1WorkBegin(qint64 AWorkCountMax)
{
    TotalFileSize = AWorkCountMax;
    LastLogWorkCount = 0;
}

void TForm1::IdFTP1Work(qint64 AWorkCount)
{
    const QString line = Upload::progressLogLine(AWorkCount, TotalFileSize, LastLogWorkCount);
    if (!line.isEmpty()) {
        GyrafoldLog->WriteLog(line);
        LastLogWorkCount = AWorkCount;
    }
    ui->ProgressBar1->setValue(Upload::progressPercent(AWorkCount, TotalFileSize));
    QCoreApplication::processEvents();
}

void TForm1::IdFTP1WorkEnd()
{
    GyrafoldLog->WriteLog(QStringLiteral("SEND Completed"));
    if (NEED_TO_SEND_OTHER_FILES)
        return;
    // The last store has been answered: the completion.
    if (NEED_PLAYLIST) {
        GyrafoldLog->WriteLog(QStringLiteral("Finish FTP, CUE CREATION :") + REMOTE_FTP_PATH + QStringLiteral(" - ") +
                              FILE_TO_SEND);
        NotifyCUECreation(m_ftpHost, REMOTE_FTP_PATH, FILE_TO_SEND);
    } else {
        for (int i = 0; i < FILES_SENDED.size(); ++i) {
            const bool last = i == FILES_SENDED.size() - 1;
            GyrafoldLog->WriteLog(QStringLiteral("Finish FTP, FILES_SENDED COUNT > 0, Index = ") + QString::number(i) +
                                  QStringLiteral(", ") + REMOTE_FTP_PATH + QStringLiteral(" - ") + FILES_SENDED.at(i) +
                                  QStringLiteral(" NOTIFY = ") +
                                  (last ? QStringLiteral("True") : QStringLiteral("False")));
            NotifyNewContentToServer(m_ftpHost, REMOTE_FTP_PATH, FILES_SENDED.at(i), last);
        }
    }
    IdFTP1.disconnect();
}

void TForm1::pauseWithEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TForm1::NotifyNewContentToServer(const QString &, const QString &aRemotePath, const QString &aFileToNotify,
                                      bool NotifyUlvoGui)
{
    // 1.
    ui->ProgressBar1->hide();
    IdFTP1.disconnect();
    // 2.
    const QString remoteName = aRemotePath + Upload::namePart(aFileToNotify);
    const int code = getMediaType(aFileToNotify);
    // 3.
    QCoreApplication::processEvents();
    pauseWithEvents(500);
    QCoreApplication::processEvents();
    // 4.
    const QString url = Upload::announcementUrl(m_ftpHost, remoteName, code, NotifyUlvoGui);
    GyrafoldLog->WriteLog(url);
    // 5.
    QString answer;
    try {
        answer = QString::fromUtf8(IdHTTP1.get(url));
        GyrafoldLog->WriteLog(answer);
        IdHTTP1.disconnect();
    } catch (const platform::PlatformError &e) {
        platform::dialogs().showMessage(Upload::kServerMessage + answer);
        GyrafoldLog->WriteLog(Upload::kError + e.message());
        GyrafoldLog->WriteLog(Upload::kError + answer);
    }
    // 6.
    ui->ProgressBar1->setValue(0);
    // 7.
    QString idText;
    const qint32 id = Upload::parseAnnouncedId(answer, &idText);
    // 8.
    if (id > 0) {
        const QString title = Upload::namePart(aFileToNotify);
        auto entry = std::make_shared<TMovieInfo>(idText, title, Upload::kPlaceholderImage, ULVO_TO_SEND);
        entry->MovieDirector = Upload::kPlaceholderText;
        entry->MovieCast = Upload::kPlaceholderText;
        entry->MovieYear = Upload::kPlaceholderNumber;
        entry->MovieDuration = Upload::kPlaceholderNumber;
        entry->MediaType = code;
        const int shown = ui->cbTipoContenuto->currentIndex();
        const bool listed = (shown == 1 && code == 4) || (shown == 0 && code >= 1 && code <= 3);
        if (listed) {
            ui->ListBox1->addEntry(entry);
            // The selection handler downloads the new entry's cover; a failure there is
            // reported as for any selection and the remaining announcements go on.
            if (CurrentPanelPosition == ppMovieList)
                ui->ListBox1->setCurrentRow(ui->ListBox1->count() - 1);
        }
        AllMoviesList.Add(title, entry);
    } else {
        // 9.
        platform::dialogs().showMessage(Upload::kNoIdentifier);
    }
}

void TForm1::NotifyCUECreation(const QString &aHOST, const QString &aRemotePath, const QString &aFileToNotify)
{
    // The sheet is asked of the upload's device, whatever the device list shows by now.
    const QString deviceIp = ULVO_TO_SEND->UlvoIP;
    Upload::discardWaiting(*IdUDPClient1);
    IdUDPClient1->setHost(deviceIp);
    IdUDPClient1->setPort(UlvoDevice::kUdpPort);
    IdUDPClient1->sendUtf8(Upload::cueRequest(aRemotePath, Upload::namePart(aFileToNotify)));
    const qint64 sentAt = Upload::nowMs();
    QCoreApplication::processEvents();
    QString reply;
    try {
        reply = Upload::readAnswerFrom(
            *IdUDPClient1, deviceIp, sentAt, UlvoDevice::kCueReplyMs, true,
            [this](const QString &sender) {
                GyrafoldLog->WriteLog(QStringLiteral("Answer from ") + sender + QStringLiteral(" dropped"));
            },
            [] { QCoreApplication::processEvents(); });
    } catch (const platform::PlatformError &) {
        platform::dialogs().showMessage(reply);
    }
    QString dirPart, name, error;
    if (Upload::parseCueReply(reply, &dirPart, &name, &error)) {
        NotifyNewContentToServer(aHOST, dirPart, name, true);
    } else {
        ui->ProgressBar1->hide();
        platform::dialogs().showMessage(error);
    }
}

qint64 TForm1::GetDirSize(const QString &aFolder, bool aRecursive) const
{
    return Upload::GetDirSize(aFolder, aRecursive);
}

QStringList TForm1::GetFolderAudioFile(const QString &aFolder) const
{
    return Upload::GetFolderAudioFile(aFolder);
}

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
