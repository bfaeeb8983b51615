// The poster search window without a search: its face, its slots and its bar.
#include "FaceProbe.h"
#include "ScriptedDialogs.h"
#include "postersearch/FindPosters.h"
#include "postersearch/FloatProgressBar.h"
#include "postersearch/ImageSlot.h"
#include "postersearch/PictureReader.h"
#include "postersearch/ThreadedImageRequest.h"
#include "ui_FindPosters.h"

#include "TestImages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Installs the scripted boxes in the constructor body, after both members exist, and clears the
// hook again in the destructor; each test gets a fresh form and an empty box record.
class FindPostersFace : public ::testing::Test {
protected:
    FindPostersFace() { platform::setDialogs(&boxes); }
    ~FindPostersFace() override { platform::setDialogs(nullptr); }

    // A 60 x 80 single-colour JPEG decoded to an image; the later size checks rely on these
    // dimensions.
    QImage picture(const QColor &color) { return QImage::fromData(testJpeg(60, 80, color)); }

    platform::ScriptedDialogs boxes;
    TForm2 form;
};

} // namespace

TEST_F(FindPostersFace, FaceAsDesigned)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Cerca Immagini su Web"));
    EXPECT_EQ(form.size(), QSize(826, 604));
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // fixed
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.styleSheet().contains(QStringLiteral("#351F1F")));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Samples a corner pixel of the rendered window, so the stylesheet colour must actually be
    // painted and not just be present in the sheet.
    EXPECT_EQ(form.grab().toImage().pixelColor(5, 5), QColor(0x35, 0x1F, 0x1F));

    // Top-left corners of the eight slots, in order Image1 to Image8: two rows of four, each slot
    // 169 x 177.
    const QList<QPoint> places = {{32, 80},  {224, 80},  {420, 80},  {616, 80},
                                  {32, 296}, {224, 296}, {420, 296}, {616, 296}};
    ASSERT_EQ(form.myImageList.size(), 8);
    for (int i = 0; i < 8; ++i) {
        TImageSlot *slot = form.myImageList.at(i);
        EXPECT_EQ(slot->objectName(), QStringLiteral("Image%1").arg(i + 1));
        EXPECT_EQ(slot->geometry(), QRect(places.at(i), QSize(169, 177))) << i;
        EXPECT_TRUE(slot->bitmap().isNull());
        EXPECT_FALSE(slot->showsPicture());
    }
    EXPECT_EQ(form.ui->ProgressBar1->geometry(), QRect(40, 520, 745, 20));
    EXPECT_TRUE(form.ui->ProgressBar1->isVisible());
    EXPECT_EQ(form.ui->ProgressBar1->progress(), 0.0);
    EXPECT_EQ(form.ui->Edit1->geometry(), QRect(32, 32, 497, 22));
    EXPECT_TRUE(form.ui->Edit1->text().isEmpty());
    EXPECT_EQ(form.ui->Label1->geometry(), QRect(32, 16, 120, 15));
    EXPECT_EQ(form.ui->Label1->text(), QStringLiteral("Ricerca"));
    // "Ricerca" in the theme's label colour, white on the window's dark red.
    const QImage window = form.grab().toImage();
    // Both colour checks look only inside the label's rectangle of the grabbed window.
    const QRect label = form.ui->Label1->geometry();
    EXPECT_TRUE(face::anyPixel(window, label, face::isWhite));
    // Gray below 0x20 counts as near-black ink; none may appear, so the text is not drawn in
    // black.
    EXPECT_FALSE(face::anyPixel(window, label, [](QRgb c) { return qGray(c) < 0x20; })); // no black ink
    EXPECT_EQ(form.ui->Button1->geometry(), QRect(536, 32, 80, 22));
    EXPECT_EQ(form.ui->Button1->text(), QStringLiteral("Cerca"));
}

TEST_F(FindPostersFace, ClearImagesKeepsTheBitmapsSize)
{
    // Slot 3 is loaded and slot 0 never is, so one ClearImages call covers both kinds of slot.
    TImageSlot *slot = form.myImageList.at(3);
    slot->setBitmap(picture(Qt::red));
    EXPECT_TRUE(slot->showsPicture());
    form.ClearImages();
    EXPECT_FALSE(slot->showsPicture());
    // Clearing keeps the 60 x 80 bitmap but makes it transparent: its centre pixel (30, 40) has
    // alpha 0.
    EXPECT_EQ(slot->bitmap().size(), QSize(60, 80));
    EXPECT_EQ(slot->bitmap().pixelColor(30, 40).alpha(), 0);
    EXPECT_TRUE(form.myImageList.at(0)->bitmap().isNull()); // never loaded: stays empty

    // Closing the window clears the slots and always closes.
    slot->setBitmap(picture(Qt::blue));
    form.show();
    // close() reports true: the close is accepted even with a picture in a slot.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(slot->showsPicture());
}

// Five steps of 12.5 give exactly 62.5, since 12.5 is exact in binary; five more would reach 125
// and are held at 100, and -4 is held at 0.
TEST_F(FindPostersFace, TheBarKeepsFractionsWithinItsRange)
{
    TFloatProgressBar *bar = form.ui->ProgressBar1;
    for (int i = 0; i < 5; ++i)
        bar->setProgress(bar->progress() + 12.5);
    EXPECT_EQ(bar->progress(), 62.5);
    for (int i = 0; i < 5; ++i)
        bar->setProgress(bar->progress() + 12.5);
    EXPECT_EQ(bar->progress(), 100.0);
    bar->setProgress(-4);
    EXPECT_EQ(bar->progress(), 0.0);
}

// A double click on an empty slot, whether never loaded or cleared, raises no confirmation and
// leaves the window open.
TEST_F(FindPostersFace, AnEmptySlotIsNoCover)
{
    form.show();
    QTest::mouseDClick(form.myImageList.at(0), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown().isEmpty()); // never loaded
    form.myImageList.at(1)->setBitmap(picture(Qt::green));
    form.ClearImages();
    QTest::mouseDClick(form.myImageList.at(1), Qt::LeftButton);
    EXPECT_TRUE(boxes.shown().isEmpty()); // cleared
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FindPostersFace, TakingAPictureAsksFirst)
{
    form.myImageList.at(2)->setBitmap(picture(Qt::green));
    form.show();
    // The queued No answers the one question this double click raises.
    boxes.queueAnswer(platform::ModalResult::No);
    QTest::mouseDClick(form.myImageList.at(2), Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1);
    EXPECT_EQ(boxes.shown().first().text, QStringLiteral("Assegnare la copertina selezionata?"));
    EXPECT_EQ(boxes.shown().first().type, platform::DialogType::Confirmation);
    EXPECT_EQ(boxes.shown().first().buttons, platform::mbYes | platform::mbNo);
    EXPECT_TRUE(form.isVisible()); // No leaves everything as it was
    EXPECT_TRUE(form.myImageList.at(2)->showsPicture());

    // Yes without a main window to take it: the error is shown and the window closes.
    boxes.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseDClick(form.myImageList.at(2), Qt::LeftButton);
    // One box from the first double click plus two from this one: the question answered Yes, then
    // a plain message.
    ASSERT_EQ(boxes.shown().size(), 3);
    EXPECT_EQ(boxes.shown().at(2).kind, platform::ScriptedDialogs::Kind::Message);
    EXPECT_FALSE(form.isVisible());
}

TEST(PictureReader, PicturesAreDecodedWithABound)
{
    EXPECT_EQ(decodePicture(QByteArray()).kind, DecodedPicture::Empty);
    EXPECT_EQ(decodePicture("<html>not a picture</html>").kind, DecodedPicture::Undecodable);
    const DecodedPicture ok = decodePicture(testJpeg(20, 10, Qt::red));
    ASSERT_EQ(ok.kind, DecodedPicture::Picture);
    EXPECT_EQ(ok.image.size(), QSize(20, 10));

    // A few bytes that claim 30000 x 30000 pixels are not decoded.
    QByteArray huge = testJpeg(20, 10, Qt::red);
    // Finds the baseline SOF0 marker; after it come a 2-byte length and a 1-byte precision, so the
    // height lies at offsets 5-6 and the width at 7-8, both big-endian.
    const qsizetype sof = huge.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0x75); // height 30000
    huge[sof + 6] = char(0x30);
    huge[sof + 7] = char(0x75); // width 30000
    huge[sof + 8] = char(0x30);
    // The header alone claims 900 million pixels; the decoder must refuse it rather than try to
    // allocate for it.
    EXPECT_EQ(decodePicture(huge).kind, DecodedPicture::Undecodable);
}
