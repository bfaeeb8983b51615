// Catalogue download, the entry list and its filters.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "device/UlvoDevice.h"
#include "mainlogic/EntryFilter.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/HttpClient.h"
#include "platform/PlatformError.h"

void TForm1::getJSonMovieList(std::shared_ptr<TUlvoServer> aServer)
{
    const QString url = UlvoDevice::httpUrl(aServer->UlvoIP, UlvoDevice::kMovieListPath);
    QString cutShort;
    try {
        QString answer = fetchAnswerText(url, &cutShort);
        IdHTTP1.disconnect();
        ParseJson(wrapCatalogue(std::move(answer)), aServer);
    } catch (const std::exception &) {
        // An answer that a limit or a lost connection ended is a failed catalogue: the
        // elements that arrived whole stay, as those before a failing element do.
        if (!cutShort.isEmpty()) {
            try {
                parseCatalogueBeginning(wrapCatalogueBeginning(std::move(cutShort)), aServer, AllMoviesList);
            } catch (const std::exception &) {
            }
        }
        platform::dialogs().showMessage(QStringLiteral("Impossibile ottenere contenuti da ULVO:") + aServer->UlvoIP);
    }
    DataEdited = false;
}

QString TForm1::getURLAsString(const QString &aURL)
{
    return fetchAnswerText(aURL, nullptr);
}

QString TForm1::fetchAnswerText(const QString &aURL, QString *cutShort)
{
    // A client of its own for this one request.
    platform::HttpClient client;
    platform::TransferLimits limits = platform::HttpClient::defaultLimits();
    limits.maxBodyBytes = answerCaps().catalogue;
    const DeviceRequest request(this);
    try {
        return decodeCatalogueBody(client.get(aURL, limits));
    } catch (const platform::PlatformError &) {
        if (cutShort)
            *cutShort = decodeCatalogueBody(client.takePartialBody());
        throw;
    }
}

void TForm1::ParseJson(QString aWrapped, std::shared_ptr<TUlvoServer> aServer)
{
    // The catalogue may be tens of megabytes: it is parsed in place.
    parseCatalogue(std::move(aWrapped), aServer, AllMoviesList);
    AddFilteredMovies();
}

void TForm1::clearListBox()
{
    // Emptying the list drops its selection without running the selection handler.
    const QSignalBlocker blocker(ui->ListBox1);
    ui->ListBox1->clear();
}

void TForm1::AddFilteredMovies()
{
    TEntryFilter filter;
    filter.titleFilter = ui->edFiltro->text();
    filter.noCoverOnly = ui->ckNoCopertina->isChecked();
    filter.allDevices = ui->ckTuttiContenuti->isChecked();
    filter.selectedDevice = selectedDevice();
    filter.contentTypeIndex = ui->cbTipoContenuto->currentIndex();
    {
        // Refilling drops the selection without running the selection handler.
        const QSignalBlocker blocker(ui->ListBox1);
        ui->ListBox1->setEntries(filterEntries(AllMoviesList, filter));
    }
    if (ui->ListBox1->count() > 0 && ui->ListBox1->currentRow() < 0) {
        {
            const QSignalBlocker blocker(ui->ListBox1);
            ui->ListBox1->setCurrentRow(0);
        }
        // A failure of the selection (a cover that cannot be fetched) goes to our caller.
        ListBox1Change();
    }
}

void TForm1::cbUlvoFoundChange()
{
    AddFilteredMovies();
}

void TForm1::cbTipoContenutoChange()
{
    if (ui->cbTipoContenuto->currentIndex() == 0) {
        ui->lblDirector->setText(QStringLiteral("REGIA"));
        ui->lblPlot->setText(QStringLiteral("TRAMA"));
    } else {
        ui->lblDirector->setText(QStringLiteral("AUTORE"));
        ui->lblPlot->setText(QStringLiteral("NOTE"));
    }
    AddFilteredMovies();
}

void TForm1::ckTuttiContenutiChange()
{
    AddFilteredMovies();
}

void TForm1::ckNoCopertinaClick()
{
    AskToSaveChanges();
}

void TForm1::ckNoCopertinaChange()
{
    AddFilteredMovies();
}

void TForm1::edFiltroEnter()
{
    AskToSaveChanges();
}

void TForm1::edFiltroKeyUp()
{
    TimerTapKey->stop();
    TimerTapKey->start();
}

void TForm1::TimerTapKeyTimer()
{
    TimerTapKey->stop();
    AddFilteredMovies();
    DataEdited = false;
}
