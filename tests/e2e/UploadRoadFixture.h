#pragma once

// End-to-end fixture of the upload: the stand-in device with its FTP side, the real main
// window, the send-choice dialog and the file browser, driven as a user would.
#include "CatalogueRoadFixture.h"

#include "filebrowser/GyrafoldOpenFile.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "ui_SceltaFileDaInviare.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QTimer>

class UploadRoadTest : public ::testing::Test {
protected:
    UploadRoadTest() : m_homeEnv("HOME", QFile::encodeName(home.path()).constData()), h(false) {}
    ~UploadRoadTest() override
    {
        h.form.reset();
        Form1 = nullptr;
        FormOpenFile = nullptr;
        FormSceltaFileDaInviare = nullptr;
    }

    // A device that grants uploads and announces them.
    VirtualDevice uploadDevice()
    {
        VirtualDevice d;
        d.catalogue = catalogueOf({{"1", "The Matrix", "Generic.jpg", 1, "Wachowski", "Neo"}});
        d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
        d.ftpHome = ftpHome.path();
        d.roomReply = QByteArray("OK_FTP;C:\\Ulvo\\In");
        d.cueReply = QByteArray("OK_CUE;/media/In/Album/Album.cue");
        return d;
    }

    bool start(QList<VirtualDevice> devices)
    {
        device = std::make_unique<StandInDevice>(devices);
        if (!device->start())
            return false;
        h.create();
        openFile = std::make_unique<TFormOpenFile>();
        FormOpenFile = openFile.get();
        choice = std::make_unique<TFormSceltaFileDaInviare>();
        FormSceltaFileDaInviare = choice.get();
        return true;
    }

    // A device with two entries, "The Matrix" and "Heat", and a file "film.mkv" to send; once
    // the window has loaded the catalogue, every answer of the device waits 2 s (within the
    // tests' short limits), the announcement's among them.
    bool startWithTwoEntriesAndSlowAnswers()
    {
        VirtualDevice d = uploadDevice();
        d.catalogue = catalogueOf({{"1", "The Matrix", "Generic.jpg", 1, "Wachowski", "Neo"},
                                   {"2", "Heat", "heat.jpg", 1, "Mann", "Pacino"}});
        d.covers[QStringLiteral("heat.jpg")] = jpegOf(Qt::red);
        if (!start({d}))
            return false;
        home.write("film.mkv", QByteArray(3000, 'f'));
        d.httpDelayMs = 2000;
        return device->update({d});
    }

    // Clicks "Nuovo Contenuto...", answers the send choice with `kind` (1, 2, 3; 0 closes it),
    // and in the browser selects `names` of `folder` (relative to home; empty: home) and
    // presses OK (no names: Cancel). Returns when the click handler has returned.
    void upload(int kind, const QStringList &names, const QString &folder = {})
    {
        bool choiceDone = false, browserDone = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!choiceDone && choice->isVisible()) {
                choiceDone = true;
                if (kind == 1)
                    choice->ui->btnFileVideo->click();
                else if (kind == 2)
                    choice->ui->btnFileAudio->click();
                else if (kind == 3)
                    choice->ui->btnCartellaAudio->click();
                else
                    choice->reject();
            } else if (!browserDone && openFile->isVisible()) {
                browserDone = true;
                if (names.isEmpty()) {
                    openFile->btnCancel->click();
                    return;
                }
                if (!folder.isEmpty())
                    openFile->CaricaListBox(home.file(folder), openFile->edFiltroFile->text());
                FileListBox *list = openFile->ListBox1;
                list->clearSelection();
                chosenOrder.clear();
                for (int i = 0; i < list->count(); ++i) {
                    QListWidgetItem *item = list->item(i);
                    if (names.contains(item->text())) {
                        if (!list->currentItem() || !list->currentItem()->isSelected())
                            list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                        item->setSelected(true);
                        chosenOrder.append(item->text());
                    }
                }
                openFile->btnOK->click();
                if (openFile->isVisible()) {
                    ADD_FAILURE() << "the browser stayed open";
                    openFile->reject();
                }
            }
        });
        driver.start(10);
        h.ui().btnSendFile->click();
        driver.stop();
    }

    QList<QJsonObject> ftp(const QString &event) const { return device->received(QStringLiteral("ftp"), event); }
    QStringList ftpCommands() const
    {
        QStringList out;
        for (const QJsonObject &r : ftp(QStringLiteral("command")))
            out.append(r.value(QStringLiteral("cmd")).toString() + QLatin1Char(' ') +
                       r.value(QStringLiteral("arg")).toString());
        return out;
    }
    QList<QJsonObject> announcements() const
    {
        return requestsFor(*device, QStringLiteral("/ulvo/desk/movie_uploaded.php"));
    }
    QStringList udpReceived() const
    {
        QStringList out;
        for (const QJsonObject &r : device->received(QStringLiteral("udp")))
            out.append(QString::fromUtf8(StandInDevice::bytes(r.value(QStringLiteral("data")))));
        return out;
    }
    static QString sha256(const QByteArray &bytes)
    {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    TempDir home;
    TempDir ftpHome;
    QStringList chosenOrder; // the selected names in the browser's list order
    std::unique_ptr<StandInDevice> device;
    std::unique_ptr<TFormOpenFile> openFile;
    std::unique_ptr<TFormSceltaFileDaInviare> choice;

private:
    ScopedEnv m_homeEnv;

protected:
    MainWindowHarness h;
};
