#include "postersearch/FindPosters.h"

#include "mainwindow/UlvoGyrafoldPrincipale.h"
#include "postersearch/FloatProgressBar.h"
#include "postersearch/ImageSlot.h"
#include "postersearch/ThreadedImageRequest.h"
#include "ui_FindPosters.h"

#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"
#include "websearch/CoverFile.h"
#include "websearch/PosterSearchText.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

TForm2 *Form2 = nullptr;

namespace {

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPG"))
        throw platform::PlatformError(QStringLiteral("Impossibile convertire l'immagine in JPEG"));
    return bytes;
}

} // namespace

TForm2::TForm2(QWidget *parent)
    : QWidget(parent, Qt::Window), ui(new Ui::TForm2), m_gate(std::make_shared<TPosterGate>(this))
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedSize(826, 604);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Workers must not wait on a window the quitting program no longer serves.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_gate->close(); });
    connect(ui->Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    FormCreate();
}

TForm2::~TForm2()
{
    // First of all: from here on no worker's call reaches this window.
    m_gate->close();
}

void TForm2::FormCreate()
{
    myImageList = {ui->Image1, ui->Image2, ui->Image3, ui->Image4, ui->Image5, ui->Image6, ui->Image7, ui->Image8};
    for (TImageSlot *slot : myImageList)
        connect(slot, &TImageSlot::doubleClicked, this, &TForm2::AssignImageToMovie);
}

void TForm2::ClearImages()
{
    for (TImageSlot *slot : myImageList)
        slot->clearBitmap();
}

QString TForm2::RemoveNonFSChars(const QString &S)
{
    return ::RemoveNonFSChars(S);
}

void TForm2::Button1Click()
{
    ClearImages();
    try {
        StartSearch(ui->Edit1->text());
    } catch (const platform::PlatformError &e) {
        platform::dialogs().showError(e.message());
    } catch (const std::exception &e) {
        platform::dialogs().showError(QString::fromLocal8Bit(e.what()));
    }
}

void TForm2::StartSearch(const QString &strToSearch)
{
    std::shared_ptr<TGyrafoldLog> log = Form1 ? Form1->GyrafoldLog : nullptr;
    if (log)
        log->WriteLog(QStringLiteral("Start Search For: \"") + strToSearch + QLatin1Char('"'));
    TThreadImageRequest::Create(strToSearch, myImageList, ui->ProgressBar1, ui->Button1, m_gate, log);
    QApplication::processEvents();
    ui->Edit1->setText(strToSearch);
    ui->ProgressBar1->setVisible(true);
    show();
    raise();
    activateWindow();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery: the slots are emptied and the window always closes; running
    // workers go on filling the hidden slots.
    ClearImages();
    event->accept();
}

void TForm2::AssignImageToMovie(TImageSlot *Sender)
{
    // A slot that shows nothing is no cover.
    if (!Sender || !Sender->showsPicture())
        return;
    if (platform::dialogs().messageDlg(QStringLiteral("Assegnare la copertina selezionata?"),
                                       platform::DialogType::Confirmation,
                                       platform::mbYes | platform::mbNo) != platform::ModalResult::Yes)
        return;
    const QImage picture = Sender->bitmap();
    const auto assign = [this, picture] {
        try {
            // The entry selected in the main window now, not the one the search was for.
            TMovieInfo *entry = Form1 ? Form1->selectedEntry() : nullptr;
            if (!entry)
                throw platform::PlatformError(QStringLiteral("Nessun contenuto selezionato nella lista"));
            const QString path = joinPath(platform::tempFolder(), coverFileName(entry->MovieID, entry->MovieTitle));
            saveCoverFile(path, jpegBytes(picture));
            Form1->showPosterFile(path);
            Form1->SendImageToUlvo(path);
            entry->ImageName = QFileInfo(path).fileName();
            Form1->GotoPosition(ppMoviePoster);
        } catch (const platform::PlatformError &e) {
            platform::dialogs().showMessage(e.message());
        } catch (const std::exception &e) {
            platform::dialogs().showMessage(QString::fromLocal8Bit(e.what()));
        }
        close();
    };
    // The cover goes to the device through the main window's client: after the device
    // request the main window may be waiting for, as its own actions do.
    if (Form1)
        Form1->whenDeviceIsFree(assign);
    else
        assign();
}
