// Entry selection, cover download, editing and the metadata save.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/CoverAddress.h"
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
        entry->MovieTitle = editorText(ui->edTitle);
        entry->MovieDirector = editorText(ui->edDirector);
        entry->MovieDuration = editorText(ui->edDuration);
        entry->MovieYear = editorText(ui->edYear);
        entry->MovieGenre = editorText(ui->memoGenre);
        entry->MoviePlot = editorText(ui->memoPlot);
        entry->MovieCast = editorText(ui->memoCast);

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
    fillEditor(ui->edTitle, entry.MovieTitle);
    fillEditor(ui->edDirector, entry.MovieDirector);
    fillEditor(ui->edDuration, entry.MovieDuration);
    fillEditor(ui->edYear, entry.MovieYear);
    fillEditor(ui->memoCast, entry.MovieCast);
    fillEditor(ui->memoPlot, entry.MoviePlot);
    fillEditor(ui->memoGenre, entry.MovieGenre);
    for (QLineEdit *edit : {ui->edDirector, ui->edDuration, ui->edYear})
        m_lineEditDirty[edit] = false;
}

void TForm1::fillEditor(QPlainTextEdit *memo, const QString &text)
{
    m_filled[memo] = {text, false};
    // The memo still reports the change (see wireEvents); only the mark of a user's
    // edit waits for the user.
    m_filling = true;
    setMemoText(memo, text);
    m_filling = false;
}

void TForm1::fillEditor(QLineEdit *edit, const QString &text)
{
    m_filled[edit] = {text, false};
    edit->setText(text);
}

QString TForm1::editorText(const QPlainTextEdit *memo) const
{
    const auto filled = m_filled.constFind(memo);
    return filled != m_filled.cend() && !filled->edited ? filled->text : memo->toPlainText();
}

QString TForm1::editorText(const QLineEdit *edit) const
{
    const auto filled = m_filled.constFind(edit);
    return filled != m_filled.cend() && !filled->edited ? filled->text : edit->text();
}

QString TForm1::edTitleText() const
{
    return editorText(ui->edTitle);
}

void TForm1::ListBox1Change()
{
    ++m_selectionRuns;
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

    try {
        if (hasDotSegment(entry->ImageName)) {
            // A server that resolves dot segments would serve a file from outside the covers'
            // folder: the entry shows no cover, as when its picture is missing.
            GyrafoldLog->WriteLog(QStringLiteral("Cover not requested, its name has a dot segment: ") +
                                  URLEncode(entry->ImageName));
            setCoverFromBytes(QByteArray());
        } else {
            getImageFromURL(coverUrl(entry->UlvoServer->UlvoIP, entry->ImageName));
        }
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
