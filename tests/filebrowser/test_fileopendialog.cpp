/*
 * Tests the file-open dialog TFormOpenFile and its FileListBox by driving real widget events with
 * QTest under gtest. The fixture installs platform::ScriptedDialogs before it builds a fresh form,
 * and tears down in reverse order, finally checking that no message box was shown. Most tests
 * build a temporary tree, point HOME at it and call open(). open() queues a zero-delay timer, so
 * the checks run inside ApriConFiltro's modal loop; the callback must end the dialog, or open()
 * rejects it and records a failure. The other tests skip the modal loop: they use showForm,
 * useFilter and a direct CaricaListBox call instead.
 */
#include "FaceProbe.h"
#include "ScriptedDialogs.h"
#include "filebrowser/FileListBox.h"
#include "filebrowser/GyrafoldOpenFile.h"
#include "mainlogic/FilterTexts.h"

#include "RawFiles.h"
#include "TempDir.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Wraps each entry in brackets so failure messages show where every name begins and ends, even
// empty or space-only names; {"..", "a.avi"} gives "[..][a.avi]" and an empty list gives "[]".
std::string show(const QStringList &list)
{
    return ("[" + list.join(QStringLiteral("][")) + "]").toStdString();
}

// Renders at one fixed 22x22 size, so icons are compared by their pixels at that size.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(22, 22)).toImage();
}

// Loads from the ":/filebrowser/" resource prefix; a missing resource gives a null image, which
// the icon test guards against before comparing.
QImage resourceImage(const char *name)
{
    return iconImage(QIcon(QStringLiteral(":/filebrowser/") + QLatin1String(name)));
}

// The folder most tests browse: files of several kinds, hidden entries, links, sub-folders.
void buildTree(const TempDir &tree)
{
    tree.write("a.avi", "x");
    tree.write("b.avi", "x");
    tree.write("notes.txt", "x");
    // Hidden entries, one file and one folder, are created only to check that neither is listed.
    tree.write(".hidden.avi", "x");
    // A name without an extension matches no mask.
    tree.write("noext", "x");
    tree.write("song.mp3", "x");
    tree.write("album.cue", "x");
    tree.write("cover.jpg", "x");
    tree.write("sub/deep.avi", "x");
    // A folder whose name contains a dot checks that masks do not apply to folders.
    tree.write("folder.with.dot/inside.avi", "x");
    tree.write(".hiddendir/x.avi", "x");
    // The link targets are relative to the link's own folder. An ASSERT in this void helper
    // returns only from buildTree, so the calling test carries on with a partial tree.
    ASSERT_EQ(::symlink("b.avi", QFile::encodeName(tree.file("link_to_file.avi")).constData()), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tree.file("link_to_dir")).constData()), 0);
    // A link to a folder that has a video extension, used to show that links to folders stay out
    // of the listing even when their names match.
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tree.file("link_to_dir.avi")).constData()), 0);
}

class FileOpenDialog : public ::testing::Test {
protected:
    // The scripted dialogs go in before the form is built, so anything the constructor shows
    // reaches them and not a real modal box.
    void SetUp() override
    {
        platform::setDialogs(&boxes);
        form = std::make_unique<TFormOpenFile>();
    }

    void TearDown() override
    {
        // The form is destroyed while the scripted dialogs are still installed, so anything shown
        // during destruction is also recorded and checked below.
        form.reset();
        platform::setDialogs(nullptr);
        EXPECT_TRUE(boxes.shown().isEmpty()) << "the browser shows no message of its own";
    }

    QStringList entries() const
    {
        QStringList texts;
        // Reads texts in row order; folder entries carry a leading "/" and the parent entry is
        // "..", as the tests below expect.
        for (int row = 0; row < form->ListBox1->count(); ++row)
            texts.append(form->ListBox1->item(row)->text());
        return texts;
    }

    QListWidgetItem *entry(const QString &text) const
    {
        // Gives the first exact match, or nullptr. Tests that dereference the result without a
        // check rely on the entry being listed.
        const QList<QListWidgetItem *> found = form->ListBox1->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // -1 when the text is not listed, since QStringList::indexOf gives -1 for a miss.
    int row(const QString &text) const { return entries().indexOf(text); }

    QPoint centreOf(const QString &text) const
    {
        QListWidgetItem *item = entry(text);
        // EXPECT and not ASSERT, because this helper returns a value. On a miss it returns
        // QPoint(), so the click lands in the viewport's top-left corner and the test goes on.
        EXPECT_NE(item, nullptr) << text.toStdString() << " not in " << show(entries());
        return item ? form->ListBox1->visualItemRect(item).center() : QPoint();
    }

    void click(const QString &text, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Events go to the viewport, where the item view takes its mouse input, and not to the
        // list widget itself.
        QTest::mouseClick(form->ListBox1->viewport(), Qt::LeftButton, modifiers, centreOf(text));
    }

    void doubleClick(const QString &text)
    {
        QTest::mouseDClick(form->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(text));
    }

    void clickPlace(int place)
    {
        // Place 0 is "Home" and place 1 is "Volumi", as the Places test checks.
        QListWidget *places = form->listBoxPositions;
        QTest::mouseClick(places->viewport(), Qt::LeftButton, Qt::NoModifier,
                          places->visualItemRect(places->item(place)).center());
    }

    // Gives the form filter entries as an opening does, without the modal loop.
    void useFilter(const QString &mask)
    {
        // ExplodeFiltersMask leaves the combo with no current entry, as
        // ExplodeFiltersMaskAppendsWithoutSelecting checks, so the first entry is chosen here by
        // hand.
        form->ExplodeFiltersMask(form->cbFiltro, mask);
        form->cbFiltro->setCurrentIndex(0);
    }

    void showForm()
    {
        form->show();
        // Item rectangles used for clicks need a laid-out, exposed window. A failed ASSERT here
        // returns only from showForm.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // Runs ApriConFiltro; `inside` runs once the modal loop is up. A dialog that `inside`
    // leaves open is closed (and the test fails), so a failing test cannot hang.
    bool open(const QString &mask, const std::function<void()> &inside)
    {
        // Records that the timer fired, which proves ApriConFiltro ran an event loop.
        bool ran = false;
        // The form is the timer's context object, and the lambda captures by reference; the locals
        // stay alive because ApriConFiltro blocks until the dialog ends.
        QTimer::singleShot(0, form.get(), [&] {
            ran = true;
            inside();
            // A dialog still visible after `inside` was never ended; reject() makes ApriConFiltro
            // return, so the test fails instead of waiting forever.
            if (form->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                form->reject();
            }
        });
        const bool result = form->ApriConFiltro(mask);
        EXPECT_TRUE(ran);
        return result;
    }

    void waitForTypeAheadReset()
    {
        // TimerResetFind runs for 500 ms (see TypeAheadWrapsAndResets); waiting up to 10 s for it
        // to stop lets the type-ahead buffer clear between steps.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->TimerResetFind->isActive(); }, 10000));
    }

    // Declared before form, so even without TearDown the form would be destroyed first and the
    // dialogs after it.
    platform::ScriptedDialogs boxes;
    std::unique_ptr<TFormOpenFile> form;
};

} // namespace

TEST_F(FileOpenDialog, OpensOnTheHomeFolderWithTheFirstFilter)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    // HOME points at the tree, so the opening folder is the tree itself.
    const bool confirmed = open(FilterVideo, [&] {
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Apri file.."));
        EXPECT_EQ(form->edPercorso->text(), tree.path());
        EXPECT_TRUE(form->edPercorso->isReadOnly());
        ASSERT_EQ(form->cbFiltro->count(), 1);
        EXPECT_EQ(form->cbFiltro->currentIndex(), 0);
        EXPECT_EQ(form->cbFiltro->currentText(), QStringLiteral("File Video"));
        // The mask field shows the first filter entry's masks joined with no separator.
        EXPECT_EQ(form->edFiltroFile->text(), QStringLiteral("*.avi*.mov*.iso*.mpg*.m4v*.mp4*.mkv*.m2ts*.ts"));

        // Parent entry, then the matching files, then the folders; nothing hidden, no link
        // to a folder (not even one whose name matches), the link to a file.
        const QStringList texts = entries();
        // Six = ".." + three files + two folders. Left out are notes.txt, noext, song.mp3,
        // album.cue, cover.jpg, both hidden entries and both links to "sub".
        ASSERT_EQ(texts.size(), 6) << show(texts);
        EXPECT_EQ(texts[0], QStringLiteral(".."));
        // Sets, because the test fixes which entries fall in the file group and the folder group,
        // but not their order within each group.
        EXPECT_EQ(QSet<QString>(texts.begin() + 1, texts.begin() + 4),
                  QSet<QString>({"a.avi", "b.avi", "link_to_file.avi"}));
        EXPECT_EQ(QSet<QString>(texts.begin() + 4, texts.end()), QSet<QString>({"/sub", "/folder.with.dot"}));

        // A folder entry's text carries the delimiter; it shows the bare name.
        EXPECT_EQ(entry("/folder.with.dot")->data(FileListBox::ShownTextRole).toString(),
                  QStringLiteral("folder.with.dot"));
        // Only folder entries carry ShownTextRole; a file entry shows its text as it is.
        EXPECT_FALSE(entry("a.avi")->data(FileListBox::ShownTextRole).isValid());
        EXPECT_EQ(form->ListBox1->currentItem(), nullptr);
        EXPECT_TRUE(form->ListBox1->selectedItems().isEmpty());
        // Cancel makes ApriConFiltro return false and leaves FileName empty.
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(form->FileName.isEmpty());
}

TEST_F(FileOpenDialog, IconsFollowTheSelectedFilterEntry)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());
    const QImage movie = resourceImage("R_FILE_MOVIE");
    const QImage audio = resourceImage("R_FILE_AUDIO");
    const QImage folder = resourceImage("R_FILE_FOLDER");
    ASSERT_FALSE(movie.isNull());
    // The two icons must differ, or the checks below could not tell which one an entry shows.
    ASSERT_NE(movie, audio);

    open(FilterAudio, [&] {
        ASSERT_EQ(form->cbFiltro->count(), 2);
        // The first entry, "File Audio", shows its files with the video icon.
        ASSERT_NE(entry("song.mp3"), nullptr) << show(entries());
        // Under "File Audio" an audio file carries the movie icon; the audio icon shows only under
        // the playlist entry further down.
        EXPECT_EQ(iconImage(entry("song.mp3")->icon()), movie);
        EXPECT_EQ(iconImage(entry("/sub")->icon()), folder);
        // The parent entry has no icon at all.
        EXPECT_TRUE(entry("..")->icon().isNull());
        EXPECT_EQ(entry("album.cue"), nullptr);

        // The user picks "File Audio Playlist".
        QTest::keyClick(form->cbFiltro, Qt::Key_Down);
        EXPECT_EQ(form->cbFiltro->currentText(), QStringLiteral("File Audio Playlist"));
        EXPECT_EQ(form->edFiltroFile->text(), QStringLiteral("*.cue"));
        EXPECT_EQ(form->edPercorso->text(), tree.path());
        ASSERT_NE(entry("album.cue"), nullptr) << show(entries());
        EXPECT_EQ(iconImage(entry("album.cue")->icon()), audio);
        EXPECT_EQ(entry("song.mp3"), nullptr);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });

    open(FilterJPEG, [&] {
        ASSERT_NE(entry("cover.jpg"), nullptr) << show(entries());
        EXPECT_EQ(iconImage(entry("cover.jpg")->icon()), movie);
        // ApriConFiltro itself leaves one entry for FilterJPEG, unlike ExplodeFiltersMask, which
        // only appends (see ExplodeFiltersMaskAppendsWithoutSelecting).
        EXPECT_EQ(form->cbFiltro->count(), 1); // the entries of the earlier opening are gone
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, FilterFolderVariantAndEmptyMaskText)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    open(FilterAudioFolder, [&] {
        // The folder-variant mask has its own label but lists the same audio files.
        EXPECT_EQ(form->cbFiltro->itemText(0), QStringLiteral("Cartella File Audio"));
        EXPECT_EQ(form->edFiltroFile->text(), QStringLiteral("*.mp3*.flac*.wav*.ogg*.aif*.dsf"));
        EXPECT_NE(entry("song.mp3"), nullptr);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });

    // A mask text without filters lists the folders and no file.
    open(QString(), [&] {
        EXPECT_EQ(form->cbFiltro->count(), 0);
        EXPECT_TRUE(form->edFiltroFile->text().isEmpty());
        const QStringList texts = entries();
        // With no masks, only the parent and the visible folders are listed; the hidden folder and
        // the links to "sub" stay out here too.
        EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()), QSet<QString>({"..", "/sub", "/folder.with.dot"}));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, TextInTheMaskFieldNeverFilters)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    open(FilterVideo, [&] {
        const QStringList before = entries();
        form->edFiltroFile->setFocus();
        // Typing into the mask field leaves the listing exactly as it was.
        QTest::keyClicks(form->edFiltroFile, QStringLiteral("*.txt"));
        EXPECT_EQ(entries(), before);

        // Return lists the folder again, still with the filter entry's masks, and does not
        // close the dialog; neither does Escape.
        tree.write("late.avi", "x");
        tree.write("late.txt", "x");
        // Return relists with the entry's masks. The typed "*.txt" is ignored, so late.txt and
        // notes.txt stay out.
        QTest::keyClick(form->edFiltroFile, Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(entry("late.avi"), nullptr) << show(entries());
        EXPECT_EQ(entry("late.txt"), nullptr);
        EXPECT_EQ(entry("notes.txt"), nullptr);
        // None of these three keys ends the modal loop; only the buttons and the window's close
        // control do in these tests.
        QTest::keyClick(form->edFiltroFile, Qt::Key_Escape);
        QTest::keyClick(form->ListBox1, Qt::Key_Escape);
        QTest::keyClick(form->ListBox1, Qt::Key_Return);
        EXPECT_TRUE(form->isVisible());
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, DoubleClickNavigatesAndChoosesWithoutClosing)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    const bool confirmed = open(FilterVideo, [&] {
        doubleClick("/sub");
        EXPECT_EQ(form->edPercorso->text(), tree.path() + "/sub");
        // Inside "sub" the listing is exactly the parent entry and the one file.
        EXPECT_EQ(entries(), QStringList({"..", "deep.avi"}));

        doubleClick("..");
        EXPECT_EQ(form->edPercorso->text(), tree.path());

        doubleClick("/folder.with.dot");
        EXPECT_EQ(form->edPercorso->text(), tree.path() + "/folder.with.dot");
        // A double-click on a file sets FileName to the path, a delimiter and the name, yet the
        // dialog stays open.
        doubleClick("inside.avi");
        EXPECT_EQ(form->FileName, tree.path() + "/folder.with.dot/inside.avi");
        EXPECT_TRUE(form->isVisible());
        form->close(); // the window's close control
    });
    // Closing the window returns false but keeps FileName, unlike Annulla, which empties it (see
    // OkAndAnnulla).
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(form->FileName, tree.path() + "/folder.with.dot/inside.avi");
}

TEST_F(FileOpenDialog, DoubleClickWithoutCurrentEntryDoesNothing)
{
    TempDir tree;
    buildTree(tree);
    showForm();
    // With an empty mask only ".." and the two visible folders are listed.
    form->CaricaListBox(tree.path(), QString());
    const QStringList before = entries();
    // The point sits 3 px above the viewport's bottom edge, below the few rows, so the
    // double-click hits no entry.
    QTest::mouseDClick(form->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(10, form->ListBox1->viewport()->height() - 3));
    EXPECT_EQ(form->edPercorso->text(), tree.path());
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(form->FileName.isEmpty());
}

TEST_F(FileOpenDialog, GoingUpReachesTheRoot)
{
    TempDir tree;
    buildTree(tree);
    // A home with a trailing delimiter goes up to the same folder without it.
    const QByteArray homeWithSlash = QFile::encodeName(tree.path()) + "/";
    ScopedEnv home("HOME", homeWithSlash.constData());

    open(FilterVideo, [&] {
        // The path field keeps the trailing delimiter from HOME as given.
        EXPECT_EQ(form->edPercorso->text(), tree.path() + "/");
        doubleClick("..");
        EXPECT_EQ(form->edPercorso->text(), tree.path());

        // The first path component, e.g. "tmp" for "/tmp/abc"; section 0 is the empty text before
        // the leading "/".
        const QString topFolder = tree.path().section(QLatin1Char('/'), 1, 1);
        int steps = 0;
        // The loop stops once ".." is no longer row 0, which happens only at the root; 64 steps
        // bound it if that never happens.
        while (row("..") == 0 && steps < 64) {
            doubleClick("..");
            ++steps;
        }
        // One step per delimiter. For "/tmp/abc" that is two: up to "/tmp", then up to the root,
        // where ".." vanishes.
        EXPECT_EQ(steps, tree.path().count(QLatin1Char('/')));
        // At the root the path field is empty, while getCurrentPath still gives "/".
        EXPECT_EQ(form->edPercorso->text(), QString());
        EXPECT_EQ(form->getCurrentPath(), QStringLiteral("/"));
        EXPECT_EQ(row(".."), -1);
        EXPECT_GE(row("/" + topFolder), 0) << show(entries());

        // Into a folder from the root: "/" and its name.
        doubleClick("/" + topFolder);
        // From the root the new path is "/" plus the name, with no doubled delimiter, unlike
        // "//sub" in OkAndAnnulla.
        EXPECT_EQ(form->edPercorso->text(), "/" + topFolder);
        EXPECT_EQ(row(".."), 0);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, HomeUnsetOpensOnTheRoot)
{
    TempDir tree;
    buildTree(tree);
    // HOME is unset for the scope, so no home folder is known.
    ScopedEnv home("HOME", nullptr);

    open(FilterVideo, [&] {
        EXPECT_EQ(form->edPercorso->text(), QString());
        EXPECT_EQ(form->getCurrentPath(), QStringLiteral("/"));
        EXPECT_EQ(row(".."), -1);
        EXPECT_FALSE(entries().isEmpty());

        form->CaricaListBox(tree.path(), QString());
        // With HOME unset, "Home" lists the root, not the folder listed just before.
        clickPlace(0); // "Home" lists the root as well
        EXPECT_EQ(form->edPercorso->text(), QString());
        EXPECT_EQ(row(".."), -1);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, Places)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    open(FilterVideo, [&] {
        EXPECT_EQ(form->listBoxPositions->item(0)->text(), QStringLiteral("Home"));
        EXPECT_EQ(form->listBoxPositions->item(1)->text(), QStringLiteral("Volumi"));
        EXPECT_FALSE(form->listBoxPositions->item(0)->icon().isNull());
        EXPECT_FALSE(form->listBoxPositions->item(1)->icon().isNull());

        doubleClick("/sub");
        clickPlace(1);
        // "Volumi" shows an empty path field and an empty volume path, and no parent entry.
        EXPECT_EQ(form->edPercorso->text(), QString());
        EXPECT_EQ(form->getVolumePath(), QString());
        EXPECT_EQ(row(".."), -1);
        clickPlace(0);
        // "Home" goes back to HOME from wherever the listing was.
        EXPECT_EQ(form->edPercorso->text(), tree.path());
        EXPECT_EQ(row(".."), 0);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, TheHighlightedPlaceIsTheOneListed)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());
    // Taken before any opening; the same form, and so the same places list, serves both openings.
    QListWidget *places = form->listBoxPositions;
    auto highlighted = [&] {
        const QList<QListWidgetItem *> selected = places->selectedItems();
        // The row of the single highlighted place, -1 when none is highlighted, -2 when several
        // are.
        return selected.size() == 1 ? places->row(selected.first()) : selected.isEmpty() ? -1 : -2;
    };
    open(FilterVideo, [&] {
        EXPECT_EQ(highlighted(), 0);
        clickPlace(1);
        EXPECT_EQ(highlighted(), 1);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    // Reopened in the home folder: "Home" again, not the place of the last opening.
    open(FilterVideo, [&] {
        EXPECT_EQ(form->edPercorso->text(), tree.path());
        EXPECT_EQ(highlighted(), 0);
        EXPECT_EQ(places->currentRow(), 0);
        doubleClick("/sub");
        // A listed folder that matches no place leaves no place highlighted; going back to home
        // highlights "Home" again.
        EXPECT_EQ(highlighted(), -1); // a folder that is no place
        doubleClick("..");
        EXPECT_EQ(highlighted(), 0);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, ANewListingStartsAtItsTop)
{
    TempDir tree;
    for (int i = 0; i < 60; ++i)
        tree.write(QStringLiteral("film %1.avi").arg(i, 2, 10, QLatin1Char('0')), "x");
    tree.write("zeta/inner.avi", "x");
    showForm();
    useFilter(FilterVideo);
    form->CaricaListBox(tree.path(), QString());
    FileListBox *list = form->ListBox1;
    list->scrollToBottom();
    // Lets the scroll position settle before it is read.
    QApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->value(), 0);
    doubleClick("/zeta");
    ASSERT_EQ(form->edPercorso->text(), tree.path() + "/zeta");
    QApplication::processEvents();
    // After entering "zeta", the new listing starts scrolled to the top, not at the old offset.
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    // ".." is the first row seen.
    EXPECT_EQ(list->indexAt(QPoint(5, 3)).row(), 0);
    EXPECT_EQ(list->visualItemRect(list->item(0)).top(), 0);
}

TEST_F(FileOpenDialog, TheMaskFieldShowsItsStartAndTheFirstOpeningIsCentred)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The dialog's expected first geometry: 600x400, centred on the primary screen's available
    // area.
    const QRect centred =
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(600, 400), screen->availableGeometry());
    open(FilterVideo, [&] {
        EXPECT_EQ(form->geometry(), centred);
        QLineEdit *masks = form->edFiltroFile;
        // The check below means something only when the mask text is wider than the field.
        ASSERT_GT(masks->fontMetrics().horizontalAdvance(masks->text()), masks->width()); // longer than the field
        EXPECT_EQ(masks->cursorPosition(), 0);
        // The text's start is in view: the place before its first character is at the
        // field's left edge (border and padding).
        const QRect start = masks->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_GE(start.left(), 0);
        EXPECT_LE(start.left(), 6);
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, ADisabledButtonLooksDisabled)
{
    showForm();
    for (QPushButton *button : {form->btnOK, form->btnCancel}) {
        SCOPED_TRACE(button->text().toStdString());
        // A sample from the middle column, 4 px below the button's top edge.
        const QColor enabled = button->grab().toImage().pixelColor(button->width() / 2, 4);
        button->setEnabled(false);
        const QImage image = button->grab().toImage();
        // Re-enabled before the next button, so the enabled colour is always read from an enabled
        // button.
        button->setEnabled(true);
        const QColor disabled = image.pixelColor(image.width() / 2, 4);
        EXPECT_GT(enabled.red(), 0xB0);
        EXPECT_LT(disabled.red(), 0x70);
        // Disabled must be darker in red and at least 0.2 less saturated than enabled.
        EXPECT_LT(disabled.saturationF(), enabled.saturationF() - 0.2);
        // No pixel of the disabled button is lighter than grey 0x90, so its text is dimmed as
        // well.
        EXPECT_FALSE(face::anyPixel(image, image.rect(), [](QRgb c) { return qGray(c) > 0x90; })); // dim text
    }
}

TEST_F(FileOpenDialog, OkAndAnnulla)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());
    const QString dir = tree.path();

    struct Case {
        QString current;  // entry made current before "OK"; empty: none
        bool closes;      // "OK" ends the dialog
        QString fileName; // FileName after "OK"
    };
    // A folder entry's text already starts with "/", so path + "/" + "/sub" gives the double
    // delimiter; ".." sets FileName yet keeps the dialog open.
    const Case cases[] = {
        {"b.avi", true, dir + "/b.avi"},
        {"/sub", true, dir + "//sub"}, // a folder: the folder, two delimiters and the name
        {"..", false, dir + "/.."},    // the parent entry keeps the dialog open
        {QString(), false, "earlier"}, // nothing current: nothing chosen
    };
    for (const Case &c : cases) {
        // Reset before each case, so a case that chooses nothing shows the value unchanged.
        form->FileName = QStringLiteral("earlier");
        bool stayedOpen = false;
        const bool confirmed = open(FilterVideo, [&] {
            if (!c.current.isEmpty())
                click(c.current);
            QTest::mouseClick(form->btnOK, Qt::LeftButton);
            stayedOpen = form->isVisible();
            EXPECT_EQ(form->FileName, c.fileName) << c.current.toStdString();
            // Cancel ends a dialog that OK left open.
            if (stayedOpen)
                QTest::mouseClick(form->btnCancel, Qt::LeftButton);
        });
        EXPECT_EQ(confirmed, c.closes) << c.current.toStdString();
        EXPECT_EQ(!stayedOpen, c.closes) << c.current.toStdString();
        if (!c.closes) {
            // Annulla empties FileName even after OK had set it in the same opening.
            EXPECT_TRUE(form->FileName.isEmpty()) << "Annulla empties FileName";
        }
    }
}

TEST_F(FileOpenDialog, FocusAloneMakesNoEntryCurrent)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    // "Volumi", Tab into the list, "OK": nothing was chosen, so nothing is returned.
    form->FileName = QStringLiteral("earlier");
    bool stayedOpen = false;
    const bool confirmed = open(FilterVideo, [&] {
        // Focus lands on a widget only once its window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        clickPlace(1);
        ASSERT_TRUE(form->listBoxPositions->hasFocus());
        // Tab moves focus from the places list to the entry list.
        QTest::keyClick(form->listBoxPositions, Qt::Key_Tab);
        ASSERT_TRUE(form->ListBox1->hasFocus());
        EXPECT_EQ(form->ListBox1->currentItem(), nullptr);
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
        stayedOpen = form->isVisible();
        EXPECT_EQ(form->FileName, QStringLiteral("earlier"));
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(stayedOpen);

    // No way of giving the list the focus makes an entry current.
    showForm();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->CaricaListBox(tree.path(), QString());
    // Each focus reason is tried from the combo, so the list truly gains focus each time.
    for (Qt::FocusReason reason :
         {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::ActiveWindowFocusReason, Qt::PopupFocusReason,
          Qt::ShortcutFocusReason, Qt::OtherFocusReason, Qt::MouseFocusReason}) {
        form->cbFiltro->setFocus();
        form->ListBox1->setFocus(reason);
        ASSERT_TRUE(form->ListBox1->hasFocus()) << reason;
        EXPECT_EQ(form->ListBox1->currentItem(), nullptr) << reason;
    }
    // A click still chooses, and focus coming back keeps that choice.
    click("b.avi");
    form->cbFiltro->setFocus();
    form->ListBox1->setFocus(Qt::TabFocusReason);
    ASSERT_NE(form->ListBox1->currentItem(), nullptr);
    EXPECT_EQ(form->ListBox1->currentItem()->text(), QStringLiteral("b.avi"));
}

TEST_F(FileOpenDialog, SelectedEntriesForTheContentUpload)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    QStringList chosen;
    const bool confirmed = open(FilterVideo, [&] {
        click("a.avi");
        // Ctrl-clicks add to the selection; "/sub" is clicked last, so it is the current entry.
        click("link_to_file.avi", Qt::ControlModifier);
        click("/sub", Qt::ControlModifier);
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(confirmed);
    // The current path ends with a delimiter, so joining it with an entry's text needs no
    // delimiter of its own.
    EXPECT_EQ(form->getCurrentPath(), tree.path() + "/");
    // What the caller does: the current path joined with each selected entry, in list order.
    for (int i = 0; i < form->ListBox1->count(); ++i) {
        if (form->ListBox1->item(i)->isSelected())
            chosen.append(form->getCurrentPath() + form->ListBox1->item(i)->text());
    }
    EXPECT_EQ(QSet<QString>(chosen.begin(), chosen.end()),
              QSet<QString>({tree.path() + "/a.avi", tree.path() + "/link_to_file.avi", tree.path() + "//sub"}));
    // Folders are listed after files, so in list order the folder comes last.
    EXPECT_EQ(chosen.last(), tree.path() + "//sub"); // folders come after the files
    // FileName follows the current entry, which is the folder clicked last.
    EXPECT_EQ(form->FileName, tree.path() + "//sub");
}

TEST_F(FileOpenDialog, EveryOpeningStartsAtHome)
{
    TempDir tree;
    buildTree(tree);
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    open(FilterVideo, [&] {
        doubleClick("/sub");
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
    // After Cancel the form still shows the folder it was left in.
    EXPECT_EQ(form->edPercorso->text(), tree.path() + "/sub");
    open(FilterVideo, [&] {
        // The next opening goes back to HOME and not to the folder the last opening ended in.
        EXPECT_EQ(form->edPercorso->text(), tree.path());
        QTest::mouseClick(form->btnCancel, Qt::LeftButton);
    });
}

TEST_F(FileOpenDialog, TypeAheadWrapsAndResets)
{
    TempDir tree;
    tree.write("x.avi", "x");
    tree.write("beta/x", "x");
    tree.write("Bravo/x", "x");
    showForm();
    // An empty mask lists only ".." and the two folders, so x.avi is absent.
    form->CaricaListBox(tree.path(), QString());
    // The test does not fix the order of "beta" and "Bravo", so the earlier and later rows are
    // taken by min and max.
    const int first = qMin(row("/beta"), row("/Bravo"));
    const int second = qMax(row("/beta"), row("/Bravo"));
    ASSERT_GE(first, 0) << show(entries());
    FileListBox *list = form->ListBox1;
    EXPECT_EQ(form->TimerResetFind->interval(), 500);
    EXPECT_FALSE(form->TimerResetFind->isActive());

    // Folder entries are found without their "/", without case for a to z; a typed "b"
    // means the first entry beginning with it, however often it is typed.
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_EQ(list->currentRow(), first);
    EXPECT_TRUE(list->item(first)->isSelected());
    EXPECT_TRUE(form->TimerResetFind->isActive());
    waitForTypeAheadReset();
    QTest::keyClick(list, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(list->currentRow(), first);
    // A text that the current entry no longer begins with goes on from there.
    waitForTypeAheadReset();
    // Characters 1 and 2 of the later folder's text, skipping its "/".
    const QString other = list->item(second)->text().mid(1, 2); // "Br" or "be"
    QTest::keyClicks(list, other);
    // Typing a text the current entry does not begin with moves the search on to the entry that
    // fits it.
    EXPECT_EQ(list->currentRow(), second);
    // The entries found before stay selected.
    EXPECT_TRUE(list->item(first)->isSelected());
    EXPECT_TRUE(list->item(second)->isSelected());

    // Without a pause the characters add up.
    waitForTypeAheadReset();
    QTest::keyClicks(list, QStringLiteral("br"));
    // Without a pause "b" then "r" form "br", which fits "/Bravo" whichever folder "b" found
    // first.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("/Bravo"));

    // After a key that carries no character nothing is found until the buffer resets.
    waitForTypeAheadReset();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    const int afterArrow = list->currentRow();
    // Row 0 is "..", so Down lands on row 1.
    EXPECT_EQ(afterArrow, 1);
    QTest::keyClick(list, Qt::Key_B);
    // After the arrow key the typed "b" finds nothing and the current row stays put until the
    // buffer resets.
    EXPECT_EQ(list->currentRow(), afterArrow);
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_EQ(list->currentRow(), afterArrow);
    waitForTypeAheadReset();
    QTest::keyClick(list, Qt::Key_B);
    EXPECT_TRUE(list->currentItem()->text().startsWith(QStringLiteral("/b"), Qt::CaseInsensitive));

    // A modifier key alone adds nothing.
    waitForTypeAheadReset();
    QTest::keyClick(list, Qt::Key_Shift);
    // A lone modifier does not start the reset timer, so nothing was added to the buffer.
    EXPECT_FALSE(form->TimerResetFind->isActive());
}

TEST_F(FileOpenDialog, TypedCharacterMovesOnKeyPressBeforeTheSearch)
{
    TempDir tree;
    tree.write("apple.avi", "x");
    tree.write("avocado.avi", "x");
    showForm();
    useFilter(FilterVideo);
    form->CaricaListBox(tree.path(), QString());
    // Three = ".." + the two files.
    ASSERT_EQ(form->ListBox1->count(), 3) << show(entries());
    // The press makes the first entry beginning with "a" current; the release's search keeps
    // it, since it already begins with the typed text.
    const QString firstA = form->ListBox1->item(1)->text();
    const QString otherA = form->ListBox1->item(2)->text();
    QTest::keyClick(form->ListBox1, Qt::Key_A);
    // Both files begin with "a"; the first one stays current.
    EXPECT_EQ(form->ListBox1->currentItem()->text(), firstA);
    EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    // Only the first "a" entry is selected; the second stays unselected.
    EXPECT_FALSE(form->ListBox1->item(2)->isSelected());
    // A longer text goes on to the entry it fits.
    QTest::keyClick(form->ListBox1, Qt::Key_V);
    // "a" then "v" form "av", which only "avocado.avi" begins with.
    EXPECT_EQ(form->ListBox1->currentItem()->text(), QStringLiteral("avocado.avi"));
}

TEST(FileList, APressedKeyMakesCurrentTheFirstEntryBeginningWithIt)
{
    // The list's own search on key press, before the dialog's type-ahead sees the release:
    // the same rule as the main window's entry list.
    FileListBox list;
    // A bare FileListBox: one folder entry, two "b" files differing in case, and a name with
    // accented letters.
    list.addItems({"..", "Banana.avi", "bongo.avi", "/beta", "\u00c9t\u00e9.avi"});
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString current;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::NoModifier, "b", "Banana.avi"}, // letters without case
        {Qt::Key_B, Qt::NoModifier, "b", "Banana.avi"}, // from the top each time
        {Qt::Key_Slash, Qt::NoModifier, "/", "/beta"},
        {Qt::Key_B, Qt::ShiftModifier, "B", "Banana.avi"},
        {Qt::Key_Eacute, Qt::NoModifier, "\u00e9", "\u00c9t\u00e9.avi"},
        {Qt::Key_Z, Qt::NoModifier, "z", "\u00c9t\u00e9.avi"}, // nothing found: nothing moves
    };
    for (const Case &c : cases) {
        // Only the press goes through the list's own search; the release follows, to mirror a real
        // key stroke.
        QTest::sendKeyEvent(QTest::Press, &list, c.key, c.text, c.modifiers);
        // ASSERT stops the loop at the first case that leaves no current entry.
        ASSERT_NE(list.currentItem(), nullptr) << c.text.toStdString();
        EXPECT_EQ(list.currentItem()->text(), c.current) << c.text.toStdString();
        QTest::sendKeyEvent(QTest::Release, &list, c.key, c.text, c.modifiers);
    }
}

TEST_F(FileOpenDialog, UnreadableOrVanishedFolderListsOnlyTheParent)
{
    TempDir tree;
    buildTree(tree);
    showForm();
    // Made and removed at once, so the path existed but is gone when listed.
    QDir(tree.path()).mkdir("gone");
    QDir(tree.path()).rmdir("gone");
    // A folder that is gone, a file listed as a folder, and a 4000-character name, longer than a
    // file name can be.
    for (const QString &path : {tree.file("gone"), tree.file("a.avi"), tree.path() + "/" + QString(4000, 'x')}) {
        form->CaricaListBox(path, QString());
        EXPECT_EQ(entries(), QStringList{".."}) << path.left(80).toStdString();
        // The path field shows the path asked for even when nothing under it can be listed.
        EXPECT_EQ(form->edPercorso->text(), path);
    }
    // Navigating into a folder that vanished after it was listed.
    form->CaricaListBox(tree.path(), QString());
    // Removed after the listing, so the double-click enters a folder that no longer exists.
    QDir(tree.file("folder.with.dot")).removeRecursively();
    doubleClick("/folder.with.dot");
    EXPECT_EQ(entries(), QStringList{".."});
    doubleClick("..");
    // ".." from the vanished folder goes back to the tree.
    EXPECT_EQ(form->edPercorso->text(), tree.path());
}

TEST_F(FileOpenDialog, OddNamesAndManyEntries)
{
    TempDir tree;
    RawFiles raw(tree.path());
    raw.touch("bad\xff.avi");
    raw.touch("real\xef\xbf\xbd.avi");
    raw.touch("line\nbreak.avi");
    // 251 characters + ".avi" = 255, the longest name most Linux file systems allow.
    const QString longName = QString(251, QLatin1Char('n')) + ".avi";
    tree.write(longName, "x");
    // RawFiles writes names as raw bytes; 20000 of them test a large listing.
    for (int i = 0; i < 20000; ++i)
        raw.touch("f" + QByteArray::number(i) + ".avi");
    ScopedEnv home("HOME", QFile::encodeName(tree.path()).constData());

    const bool confirmed = open(FilterVideo, [&] {
        // 1 + 20000 + 3: ".." plus the numbered files plus three of the four odd names; the checks
        // below show which three, so the one left out is "bad\xff.avi".
        EXPECT_EQ(form->ListBox1->count(), 1 + 20000 + 3) << "undecodable names are left out";
        EXPECT_NE(entry(QStringLiteral("real\ufffd.avi")), nullptr);
        EXPECT_NE(entry(longName), nullptr);
        EXPECT_NE(entry("line\nbreak.avi"), nullptr);
        // The buffer "f1999" moves to the first entry beginning with it.
        QTest::keyClicks(form->ListBox1, QStringLiteral("f1999"));
        ASSERT_NE(form->ListBox1->currentItem(), nullptr);
        EXPECT_TRUE(form->ListBox1->currentItem()->text().startsWith(QStringLiteral("f1999")));
        // End moves to the last row, a file here, and OK returns its full path, which must exist
        // on disk.
        QTest::keyClick(form->ListBox1, Qt::Key_End);
        QTest::mouseClick(form->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(confirmed);
    EXPECT_TRUE(QFileInfo::exists(form->FileName)) << form->FileName.toStdString();
}

TEST_F(FileOpenDialog, ExplodeFiltersMaskAppendsWithoutSelecting)
{
    QComboBox combo;
    // Counts every change of current index, so appending can be shown to cause none.
    QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
    form->ExplodeFiltersMask(&combo, FilterAudio);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("File Audio"));
    // Each entry's data is the list of its separate masks.
    EXPECT_EQ(combo.itemData(0).toStringList(), QStringList({"*.mp3", "*.flac", "*.wav", "*.ogg", "*.aif", "*.dsf"}));
    EXPECT_EQ(combo.itemText(1), QStringLiteral("File Audio Playlist"));
    EXPECT_EQ(combo.itemData(1).toStringList(), QStringList{"*.cue"});
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(changes.count(), 0);

    // Appends to the three existing entries (two audio, one JPEG) without clearing them.
    form->ExplodeFiltersMask(&combo, FilterJPEG); // does not empty the combo first
    EXPECT_EQ(combo.count(), 3);

    // A text without "|" adds one entry whose label and only mask are the text itself, and the
    // call returns an empty string.
    EXPECT_EQ(form->AddFilterToCombo(&combo, QStringLiteral("My files")), QString());
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(3), QStringLiteral("My files"));
    EXPECT_EQ(combo.itemData(3).toStringList(), QStringList{"My files"});
    // This text adds no entry, and this call also returns an empty string.
    EXPECT_EQ(form->AddFilterToCombo(&combo, QStringLiteral("A|*.a")), QString());
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(FileOpenDialog, FinishOfTheFilterListLabelsAndPlaces)
{
    TempDir tree;
    tree.write("same.mp3", "x");
    tree.write("same.wav", "x");
    useFilter(FilterAudio);
    showForm();
    form->CaricaListBox(tree.path(), QString());

    // The open filter list shows its selected row, and the row under the pointer.
    QComboBox *combo = form->cbFiltro;
    ASSERT_GE(combo->count(), 2);
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // The highlight colour for the current row of the open filter list.
    const QColor selected(0xF5, 0x0A, 0x0B);
    EXPECT_EQ(face::rowColour(view, 0), selected);
    EXPECT_NE(face::rowColour(view, 1), selected);
    QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(1, 0)).center());
    // Hovering makes row 1 current; the wait allows for the view to handle the move.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex().row() == 1; }, 2000));
    EXPECT_EQ(face::rowColour(view, 1), selected);
    combo->hidePopup();
    // Framed by the dark border alone, as the main window's lists.
    combo->setFocus();
    // Returns a description of each way the frame differs from a border of this dark colour only.
    const QStringList faults = face::dropDownFrameFaults(combo, QColor(0x3E, 0x3E, 0x3E));
    EXPECT_TRUE(faults.isEmpty()) << faults.join("; ").toStdString();

    // Labels keep two pixels from their fields.
    const std::pair<QLabel *, QWidget *> labelled[] = {
        {form->Label1, form->edPercorso}, {form->Label2, form->edFiltroFile}, {form->Label3, form->cbFiltro}};
    for (const auto &[label, field] : labelled) {
        const QRect glyphs = face::glyphBox(label);
        ASSERT_FALSE(glyphs.isNull()) << label->text().toStdString();
        // The glyph box grown by 2 px on each side must not touch the field.
        EXPECT_FALSE(glyphs.adjusted(-2, -2, 2, 2).intersects(field->geometry()))
            << label->text().toStdString() << ": glyphs end at x " << glyphs.right() << ", y " << glyphs.bottom();
    }

    // A selected file keeps its text in place.
    ASSERT_EQ(form->ListBox1->count(), 3) << show(entries());
    // Row 1 is the first file, since row 0 is ".."; row 2 stays unselected for comparison.
    form->ListBox1->setCurrentRow(1);
    QCoreApplication::processEvents();
    const QImage rows = form->ListBox1->viewport()->grab().toImage();
    auto textStart = [&](int row) {
        // Past the icon, whose film frame is as dark as the text.
        const QRect r = form->ListBox1->visualItemRect(form->ListBox1->item(row));
        // Scanning starts 4 px past the icon's width, so the icon's dark frame is not taken for
        // text.
        const int iconEnd = form->ListBox1->iconSize().width() + 4;
        const QImage text = rows.copy(iconEnd, 0, rows.width() - iconEnd, rows.height());
        const int x = face::firstInkColumn(text, r.top(), r.bottom(), [](QRgb c) { return qGray(c) < 60; });
        // A negative column means no ink was found and is passed through as it is.
        return x < 0 ? x : iconEnd + x;
    };
    EXPECT_GE(textStart(2), 0);
    // The selected row's text starts at the same column as the unselected row's.
    EXPECT_EQ(textStart(1), textStart(2));

    // "Home" and "Volumi" start their texts at the same place, after a 33-pixel picture slot.
    QListWidget *places = form->listBoxPositions;
    const QImage placeRows = places->viewport()->grab().toImage();
    const QFontMetrics metrics(places->font());
    auto placeTextStart = [&](int row) {
        const QRect r = places->visualItemRect(places->item(row));
        // The pictures are grey; only text is this dark. The text starts where its first
        // glyph's ink starts, less that glyph's own bearing ("H" and "V" differ).
        const int ink = face::firstInkColumn(placeRows, r.top(), r.bottom(), [](QRgb c) { return qGray(c) < 60; });
        // Subtracting the first glyph's left bearing gives the text origin, so "Home" and "Volumi"
        // compare even though "H" and "V" start their ink differently.
        return ink - metrics.leftBearing(places->item(row)->text().at(0));
    };
    // The text starts after the 33-pixel picture slot.
    EXPECT_GE(placeTextStart(0), 33);
    EXPECT_EQ(placeTextStart(0), placeTextStart(1));
}
