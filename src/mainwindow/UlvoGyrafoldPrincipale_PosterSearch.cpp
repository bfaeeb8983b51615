// The poster search's start: the search text from the selected entry, handed to the
// poster search window.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "postersearch/FindPosters.h"
#include "websearch/PosterSearchText.h"

#include <QApplication>

void TForm1::btnCercaImmaginiWebClick()
{
    const TMovieInfo *entry = selectedEntry();
    if (!entry || !Form2)
        return;
    // Video: the title as it stands in the memo, saved or not; audio: the stored title.
    const QString text = posterSearchText(entry->MediaType, edTitleText(), entry->MovieTitle);
    Form2->show();
    QApplication::processEvents(); // the window is drawn before the search starts
    Form2->StartSearch(text);
}
