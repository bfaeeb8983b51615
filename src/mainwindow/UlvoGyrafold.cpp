// The program: registers the five forms in their order and runs the event loop. The main
// window's creation (with the first discovery) finishes before the other four exist.
#include "mainwindow/MultipleFilesToSend.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "mainwindow/Theme.h"
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "filebrowser/GyrafoldOpenFile.h"
#include "mainwindow/QtDialogs.h"
#include "platform/Dialogs.h"
#include "platform/Memory.h"
#include "platform/PlatformError.h"
#include "postersearch/FindPosters.h"
#include "postersearch/ThreadedImageRequest.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    platform::keepLargeBlocksApart();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("UlvoGyrafold"));
    // The installed desktop entry, so the desktop shows its name and icon for our windows.
    QGuiApplication::setDesktopFileName(QStringLiteral("UlvoGyrafold"));
    platform::QtDialogs boxes;
    platform::setDialogs(&boxes);

    std::unique_ptr<TForm1> mainWindow;
    try {
        mainWindow = std::make_unique<TForm1>();
    } catch (const TForm1::StartUpAbandoned &) {
        // The user closed the window before start-up was over (the splash went with it):
        // the program ends, as a closed main window always ends it.
        return 0;
    } catch (const platform::PlatformError &e) {
        std::fprintf(stderr, "UlvoGyrafold: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "UlvoGyrafold: %s\n", e.what());
        return 1;
    }
    Form1 = mainWindow.get();
    Form1->show();

    // The other four forms, in order, owned by the application until exit.
    std::unique_ptr<TForm2> form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    std::unique_ptr<TFormOpenFile> formOpenFile = std::make_unique<TFormOpenFile>();
    FormOpenFile = formOpenFile.get();
    std::unique_ptr<TFormMultipleFilesToSend> formMultiple = std::make_unique<TFormMultipleFilesToSend>();
    FormMultipleFilesToSend = formMultiple.get();
    std::unique_ptr<TFormSceltaFileDaInviare> formScelta = std::make_unique<TFormSceltaFileDaInviare>();
    FormSceltaFileDaInviare = formScelta.get();
    // They share the main window's theme.
    for (QWidget *form : {static_cast<QWidget *>(formMultiple.get()), static_cast<QWidget *>(formScelta.get())}) {
        form->setStyleSheet(Form1->styleSheet());
        Theme::useStyledDropDowns(form);
    }

    // Closing the main window ends the program, whatever other window is open.
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    Form1->setAttribute(Qt::WA_QuitOnClose, true);
    for (QWidget *form : {static_cast<QWidget *>(form2.get()), static_cast<QWidget *>(formOpenFile.get()),
                          static_cast<QWidget *>(formMultiple.get()), static_cast<QWidget *>(formScelta.get())})
        form->setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(Form1, &QObject::destroyed, &app, &QApplication::quit);

    const int rc = app.exec();
    platform::setDialogs(nullptr);
    // The poster search's workers were told to stop as the application quit (their window's
    // gate closed, which cuts their requests at once): the program ends once they have.
    if (!TThreadImageRequest::waitForAll(1000)) {
        std::fprintf(stderr, "UlvoGyrafold: waiting for %d poster search workers\n", TThreadImageRequest::running());
        TThreadImageRequest::waitForAll(10000);
    }
    return rc;
}
