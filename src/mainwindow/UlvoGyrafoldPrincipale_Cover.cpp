// The cover upload: a JPEG file posted to the selected entry's device as its cover, from
// disk or from the poster search, and the hidden "Find in ULVO" command.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/CoverPost.h"
#include "device/UlvoDevice.h"
#include "filebrowser/GyrafoldOpenFile.h"
#include "postersearch/PictureReader.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/PlatformError.h"

#include <QFileInfo>
#include <QPixmap>

void TForm1::SendImageToUlvo(const QString &aFileName)
{
    TMovieInfo *entry = selectedEntry();
    if (!entry)
        return;
    // A file that cannot be read is the caller's failure: nothing is posted.
    const platform::MultipartBody body = buildCoverBody(entry->MovieID, aFileName);
    const QString url = UlvoDevice::httpUrl(entry->UlvoServer->UlvoIP, UlvoDevice::kPostImagePath);
    try {
        const DeviceRequest request(this);
        IdHTTP1.post(url, body);
    } catch (const platform::PlatformError &e) {
        platform::dialogs().showMessage(QStringLiteral("Error encountered during POST: ") + e.message());
    }
}

void TForm1::showPosterFile(const QString &aFileName)
{
    const QImage image = readPictureFile(aFileName);
    if (image.isNull())
        return;
    const QSize room = ui->ImagePoster->contentsRect().size();
    ui->ImagePoster->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TForm1::btnCaricaLocandinaDaDiscoClick()
{
    QString path;
    if (FormOpenFile && FormOpenFile->ApriConFiltro(FilterJPEG))
        path = FormOpenFile->FileName;
    if (path.isEmpty())
        return;
    // A plain substring test on the whole path, as the button has always made it.
    if (!path.toUpper().contains(QStringLiteral(".JPG"))) {
        platform::dialogs().showMessage(QStringLiteral("E' possibile inviare solo immagini JPG"));
        return;
    }
    TMovieInfo *entry = selectedEntry();
    showPosterFile(path);
    SendImageToUlvo(path);
    // Also after a failed post, which has shown its own message.
    if (entry)
        entry->ImageName = QFileInfo(path).fileName();
}

void TForm1::btnFindInUlvoClick()
{
    TMovieInfo *entry = selectedEntry();
    if (!entry)
        return;
    // The identifier goes as the device gave it; the answer is not read.
    const DeviceRequest request(this);
    IdHTTP1.get(UlvoDevice::httpUrl(entry->UlvoServer->UlvoIP, UlvoDevice::kGotoMoviePath + entry->MovieID));
    IdHTTP1.disconnect();
}
