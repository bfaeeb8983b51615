// The send-choice dialog and the multiple-files form: their labels in the theme's size.
#include "FaceProbe.h"

#include "mainwindow/MultipleFilesToSend.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "mainwindow/Theme.h"
#include "ui_MultipleFilesToSend.h"
#include "ui_SceltaFileDaInviare.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Themed as the program themes them.
template <typename Form> std::unique_ptr<Form> themed()
{
    auto form = std::make_unique<Form>();
    form->setStyleSheet(Theme::styleSheet());
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
}

// The height of capitals and letters without descenders, as drawn.
int inkHeight(QLabel *label)
{
    return face::glyphBox(label).height();
}

} // namespace

TEST(SendFormsFace, TheSendChoiceLabelsAreFourteenPixelsAndShowTheirWholeText)
{
    const auto form = themed<TFormSceltaFileDaInviare>();
    // Each text in the middle of its box of the form: beside its button.
    const int middles[] = {40 + 41 / 2, 112 + 41 / 2, 178 + 58 / 2};
    QRect previous;
    int i = 0;
    for (QLabel *label : {form->ui->lblFileVideo, form->ui->lblFileAudio, form->ui->lblCartellaAudio}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_NEAR(label->geometry().center().y(), middles[i++], 1);
        EXPECT_TRUE(form->rect().contains(label->geometry()));
        EXPECT_EQ(label->font().pixelSize(), 14);
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 14);
        // Every line of the wrapped text fits the box.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        const QRect ink = face::glyphBox(label);
        ASSERT_FALSE(ink.isNull());
        EXPECT_TRUE(label->geometry().contains(ink));
        EXPECT_FALSE(ink.intersects(previous)); // the texts do not run into each other
        previous = ink;
    }
}

TEST(SendFormsFace, TheMultipleFilesLabelsAreFourteenPixels)
{
    const auto form = themed<TFormMultipleFilesToSend>();
    for (QLabel *label : {form->ui->lblPlaylistFile, form->ui->Label1, form->ui->lblImmagineAlbum}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 14);
    }
    // "Brani" has no descender: its ink is the capital's height, about 10 pixels at 14
    // (9 at 12).
    EXPECT_GE(inkHeight(form->ui->Label1), 10);
    EXPECT_LE(inkHeight(form->ui->Label1), 12);
}
