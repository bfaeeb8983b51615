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

#include <QElapsedTimer>

namespace {

// What the log says of a failed catalogue: the cause, with its own figure (the seconds
// waited, the size limit, the status line, the offset of the fault in the text), and how
// much of the answer had arrived by when.
QString catalogueFailureLine(const QString &what, const QString &address, const QString &cause, qint64 bytesRead,
                             qint64 elapsedMs)
{
    return QStringLiteral("%1 %2 failed after %3 s, %4 bytes read: %5")
        .arg(what, address)
        .arg(double(elapsedMs) / 1000.0, 0, 'f', 1)
        .arg(bytesRead)
        .arg(cause);
}

} // namespace

void TForm1::getJSonMovieList(std::shared_ptr<TUlvoServer> aServer)
{
    const QString url = UlvoDevice::httpUrl(aServer->UlvoIP, UlvoDevice::kMovieListPath);
    QString cutShort;
    qint64 bytesRead = 0;
    QElapsedTimer clock;
    clock.start();
    bool listing = false;
    try {
        QByteArray answer = fetchAnswer(url, &cutShort, &bytesRead);
        IdHTTP1.disconnect();
        // ParseJson's two steps, told apart in the log. The catalogue is read from its bytes,
        // which go back to the system as they are read.
        parseCatalogueBody(std::move(answer), aServer, AllMoviesList);
        listing = true;
        AddFilteredMovies();
    } catch (const std::exception &failure) {
        const platform::PlatformError *error = dynamic_cast<const platform::PlatformError *>(&failure);
        const QString cause = error ? error->message() : QString::fromLocal8Bit(failure.what());
        // An answer that a limit or a lost connection ended is a failed catalogue: the
        // elements that arrived whole stay, as those before a failing element do.
        QString kept;
        if (!cutShort.isEmpty()) {
            const int before = AllMoviesList.Count();
            QString end;
            try {
                parseCatalogueBeginning(wrapCatalogueBeginning(std::move(cutShort)), aServer, AllMoviesList);
            } catch (const platform::PlatformError &e) {
                end = e.message(); // where the part that arrived ends, or the memory bound
            } catch (const std::exception &e) {
                end = QString::fromLocal8Bit(e.what());
            }
            kept = QStringLiteral(" (%1 entries kept; %2)").arg(AllMoviesList.Count() - before).arg(end);
        }
        if (GyrafoldLog) {
            try {
                GyrafoldLog->WriteLog(catalogueFailureLine(listing ? QStringLiteral("Listing the catalogue of")
                                                                   : QStringLiteral("Catalogue of"),
                                                           aServer->UlvoIP, cause + kept, bytesRead, clock.elapsed()));
            } catch (const std::exception &) {
                // a log that cannot be written does not hide the catalogue's message
            }
        }
        platform::dialogs().showMessage(QStringLiteral("Impossibile ottenere contenuti da ULVO:") + aServer->UlvoIP);
    }
    DataEdited = false;
}

QString TForm1::getURLAsString(const QString &aURL)
{
    return decodeCatalogueBody(fetchAnswer(aURL, nullptr));
}

QByteArray TForm1::fetchAnswer(const QString &aURL, QString *cutShort, qint64 *bytesRead)
{
    // A client of its own for this one request.
    platform::HttpClient client;
    platform::TransferLimits limits = platform::HttpClient::defaultLimits();
    limits.maxBodyBytes = answerCaps().catalogue;
    const DeviceRequest request(this);
    QByteArray body;
    try {
        body = client.get(aURL, limits);
    } catch (const platform::PlatformError &) {
        body = client.takePartialBody();
        if (bytesRead)
            *bytesRead = body.size();
        if (cutShort)
            *cutShort = decodeCatalogueBody(std::move(body));
        throw;
    }
    if (bytesRead)
        *bytesRead = body.size();
    return body;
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
        ui->ListBox1->setEntries(AllMoviesList, filter);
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
