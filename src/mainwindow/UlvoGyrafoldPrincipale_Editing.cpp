// Entry selection, cover download, editing and the metadata save.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/MovieDataPost.h"
#include "device/QuorvelURLUtils.h"
#include "device/UlvoDevice.h"
#include "mainwindow/MemoText.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/PlatformError.h"

#include <QImage>
#include <QPixmap>

TMovieInfo *TForm1::selectedEntry() const
{
    return ui->ListBox1->entryAt(ui->ListBox1->currentRow());
}

void TForm1::edTitleChange()
{
    DataEditedIndex = ui->ListBox1->currentRow();
    DataEditedEntry = ui->ListBox1->entryRefAt(DataEditedIndex);
    DataEdited = true;
}

void TForm1::AskToSaveChanges()
{
    if (!DataEdited)
        return;
    if (platform::dialogs().messageDlg(QStringLiteral("Attenzione, Salvare i cambiamenti?"),
                                       platform::DialogType::Warning,
                                       platform::mbYes | platform::mbNo) == platform::ModalResult::Yes)
        ButtonSendDataClick();
}

void TForm1::ButtonSendDataClick()
{
    // Held for the whole save, whatever happens to the list meanwhile.
    const std::shared_ptr<TMovieInfo> entry = DataEditedEntry;
    if (entry) {
        entry->MovieTitle = ui->edTitle->toPlainText();
        entry->MovieDirector = ui->edDirector->text();
        entry->MovieDuration = ui->edDuration->text();
        entry->MovieYear = ui->edYear->text();
        entry->MovieGenre = ui->memoGenre->toPlainText();
        entry->MoviePlot = ui->memoPlot->toPlainText();
        entry->MovieCast = ui->memoCast->toPlainText();

        const platform::MultipartBody body = buildMovieDataBody(*entry);
        const QString url = UlvoDevice::httpUrl(entry->UlvoServer->UlvoIP, UlvoDevice::kPostMovieDataPath);
        try {
            {
                const DeviceRequest request(this);
                IdHTTP1.post(url, body);
            }
            // The item that shows the edited entry, wherever a refill has put it.
            ui->ListBox1->setItemText(ui->ListBox1->rowOf(entry.get()), entry->MovieTitle);
        } catch (const platform::PlatformError &e) {
            platform::dialogs().showMessage(QStringLiteral("Error encountered during POST: ") + e.message());
        }
    }
    DataEdited = false;
}

void TForm1::fillEditors(const TMovieInfo &entry)
{
    setMemoText(ui->edTitle, entry.MovieTitle);
    ui->edDirector->setText(entry.MovieDirector);
    ui->edDuration->setText(entry.MovieDuration);
    ui->edYear->setText(entry.MovieYear);
    setMemoText(ui->memoCast, entry.MovieCast);
    setMemoText(ui->memoPlot, entry.MoviePlot);
    setMemoText(ui->memoGenre, entry.MovieGenre);
    for (QLineEdit *edit : {ui->edDirector, ui->edDuration, ui->edYear})
        m_lineEditDirty[edit] = false;
}

void TForm1::ListBox1Change()
{
    if (!selectedEntry())
        return;
    AskToSaveChanges();
    // The prompt's save may have changed the list; take the selection as it is now, and
    // hold it for the cover download.
    const std::shared_ptr<TMovieInfo> entry = ui->ListBox1->entryRefAt(ui->ListBox1->currentRow());
    if (!entry)
        return;
    DataEditedIndex = ui->ListBox1->currentRow();
    DataEditedEntry = entry;

    const QString url =
        URLEncode(UlvoDevice::httpUrl(entry->UlvoServer->UlvoIP, UlvoDevice::kCoverFolderPath + entry->ImageName));
    try {
        getImageFromURL(url);
    } catch (...) {
        // The editors follow the selection even when its cover cannot be had, so the
        // previous entry's texts can never be saved into this one.
        fillEditors(*entry);
        DataEdited = false;
        throw;
    }
    fillEditors(*entry);
    DataEdited = false;
}

void TForm1::getImageFromURL(const QString &aURL)
{
    platform::TransferLimits limits = platform::HttpClient::defaultLimits();
    limits.maxBodyBytes = answerCaps().cover;
    QByteArray bytes;
    {
        const DeviceRequest request(this);
        bytes = IdHTTP1.get(aURL, limits);
    }
    IdHTTP1.disconnect();
    setCoverFromBytes(bytes);
}

void TForm1::setCoverFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        ui->ImagePoster->setPixmap(QPixmap());
        return;
    }
    QImage image;
    // Data that is not a picture leaves the cover as it was.
    if (!image.loadFromData(bytes))
        return;
    const QSize room = ui->ImagePoster->contentsRect().size();
    ui->ImagePoster->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TForm1::SendImageToUlvo(const QString &)
{
    // The cover upload comes with its own change.
}

void TForm1::btnCaricaLocandinaDaDiscoClick()
{
    // The cover upload comes with its own change.
}

void TForm1::btnFindInUlvoClick()
{
    // The hidden "Find in ULVO" command comes with the cover upload.
}

void TForm1::btnCercaImmaginiWebClick()
{
    // The poster search start comes with the poster search.
}
