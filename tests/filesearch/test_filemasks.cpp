#include "filesearch/DelimitedText.h"
#include "filesearch/FilterMasks.h"
#include "filesearch/FolderListing.h"
#include "filesearch/TypeAheadFind.h"
#include "mainlogic/FilterTexts.h"

#include "RawFiles.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string show(const QStringList &list)
{
    return ("[" + list.join(QStringLiteral("][")) + "]").toStdString();
}

std::string show(const QList<FilterEntry> &entries)
{
    std::string out;
    for (const FilterEntry &e : entries)
        out += "(" + e.description.toStdString() + " " + show(e.masks) + ")";
    return out;
}

QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

TEST(DelimitedText, ReaderRules)
{
    struct Case {
        QString text;
        char delimiter;
        QStringList expected;
    };
    const Case cases[] = {
        {QString(), ',', {}},
        {QStringLiteral("a|b"), '|', {"a", "b"}},
        {QStringLiteral(" \t\r\n a|b"), '|', {"a", "b"}}, // leading codes 1-32 skipped
        {QStringLiteral("a|b \t "), '|', {"a", "b"}},     // trailing run adds nothing
        {QStringLiteral("a||b"), '|', {"a", "", "b"}},    // empty field between delimiters
        {QStringLiteral("a|"), '|', {"a", ""}},           // delimiter at the very end
        {QStringLiteral("|"), '|', {"", ""}},
        {QStringLiteral("a| "), '|', {"a"}},       // not at the very end: no empty field
        {QStringLiteral("a |b"), '|', {"a", "b"}}, // a run next to a delimiter adds no field
        {QStringLiteral("a| b"), '|', {"a", "b"}},
        {QStringLiteral("a \t |  b"), '|', {"a", "b"}},
        {QStringLiteral("a b|c"), '|', {"a", "b", "c"}}, // a run alone ends the field
        {QStringLiteral("a\tb"), ',', {"a", "b"}},
        {QStringLiteral("a\x01"
                        "b"),
         ',',
         {"a", "b"}},
        {QStringLiteral("a\x7f"
                        "b"),
         ',',
         {"a\x7f"
          "b"}}, // code 127 is an ordinary character
        {QStringLiteral("a;b|c"), '|', {"a;b", "c"}},
        {QStringLiteral("\"x|y\"|z"), '|', {"x|y", "z"}}, // quoted string keeps delimiters
        {QStringLiteral("\"a b\"|z"), '|', {"a b", "z"}}, // ... and blanks
        {QStringLiteral("\"say \"\"hi\"\"\"|z"), '|', {"say \"hi\"", "z"}},
        {QStringLiteral("\"\"|z"), '|', {"", "z"}},
        {QStringLiteral("\"ab\"cd|e"), '|', {"ab", "cd", "e"}}, // text after the closing quote
        {QStringLiteral("\"abc"), '|', {"abc"}},                // unterminated: nothing is lost
        {QStringLiteral("\"a|b"), '|', {"a|b"}},
        {QStringLiteral("a\"b|c"), '|', {"a\"b", "c"}}, // a quote inside a field is plain
    };
    for (const Case &c : cases) {
        const QStringList got = readDelimitedText(c.text, QLatin1Char(c.delimiter));
        EXPECT_EQ(got, c.expected) << c.text.toStdString() << " -> " << show(got);
    }
}

TEST(FilterMasks, ExplodeTable)
{
    const QStringList audioMasks{"*.mp3", "*.flac", "*.wav", "*.ogg", "*.aif", "*.dsf"};
    struct Case {
        QString text;
        QList<FilterEntry> expected;
    };
    const Case cases[] = {
        {FilterVideo,
         {{"File Video", {"*.avi", "*.mov", "*.iso", "*.mpg", "*.m4v", "*.mp4", "*.mkv", "*.m2ts", "*.ts"}}}},
        {FilterAudio, {{"File Audio", audioMasks}, {"File Audio Playlist", {"*.cue"}}}},
        {FilterJPEG, {{"File JPEG", {"*.jpg"}}}},
        {FilterAudioFolder, {{"Cartella File Audio", audioMasks}, {"File Audio Playlist", {"*.cue"}}}},
        {QString(), {}},
        // Blanks beside a separator stay in their fields.
        {QStringLiteral("File Video | *.avi"), {{"File Video ", {" *.avi"}}}},
        {QStringLiteral("A|*.a ; *.b"), {{"A", {"*.a ", " *.b"}}}},
        // A lone last field is split at commas.
        {QStringLiteral("A|*.a|B"), {{"A", {"*.a"}}, {"B", {"B"}}}},
        {QStringLiteral("A|*.a|*.b,*.c"), {{"A", {"*.a"}}, {"*.b,*.c", {"*.b", "*.c"}}}},
        {QStringLiteral("Only one"), {{"Only one", {"Only one"}}}},
        // Two "|" in a row: an empty mask group; the next field starts the next pair.
        {QStringLiteral("A||B|*.b"), {{"A", {}}, {"B", {"*.b"}}}},
        {QStringLiteral("A|"), {{"A", {}}}},
        // Inside a pair only ";" separates masks.
        {QStringLiteral("A|*.avi,*.mov"), {{"A", {"*.avi,*.mov"}}}},
        {QStringLiteral("A|*.a;;*.b"), {{"A", {"*.a", "", "*.b"}}}},
        // A tab splits a field, so later fields pair up one place further on.
        {QStringLiteral("File\tVideo|*.avi"), {{"File", {"Video"}}, {"*.avi", {"*.avi"}}}},
        {QStringLiteral("A|*.a\t*.b|C|*.c"), {{"A", {"*.a"}}, {"*.b", {"C"}}, {"*.c", {"*.c"}}}},
        // Quoted fields.
        {QStringLiteral("\"A|B\"|*.x"), {{"A|B", {"*.x"}}}},
        {QStringLiteral("\"My  Files\"|\"*.a;*.b\""), {{"My  Files", {"*.a", "*.b"}}}},
        {QStringLiteral("A|\"*.a\"\";*.b\""), {{"A", {"*.a\"", "*.b"}}}},
    };
    for (const Case &c : cases) {
        const QList<FilterEntry> got = explodeFiltersMask(c.text);
        EXPECT_EQ(got, c.expected) << c.text.toStdString() << " -> " << show(got);
    }
}

TEST(FilterMasks, MatchOneMask)
{
    struct Case {
        QString name, mask;
        bool expected;
    };
    const Case cases[] = {
        {"movie.avi", "*.avi", true},
        {"MOVIE.AVI", "*.avi", true},
        {"movie.avi", "*.AVI", true},
        {"photo.JpG", "*.jpg", true},
        {"ARCHIVE.ZIP", "*.zip", true}, // the fold reaches z, on either side
        {"archive.zip", "*.ZIP", true},
        {"photo.jpeg", "*.jpg", false},
        {"photo.jpg.bak", "*.jpg", false},
        {"README", "*", true}, // "*" is the mask of names without a dot
        {"", "*", true},
        {"a.txt", "*", false},
        {"a.txt", "*.*", false}, // no wildcard beyond the leading "*"
        {"weird.*", "*.*", true},
        {"x.avi", "*.av?", false},
        {"x.avi", "**.avi", false},
        {"archive.tar.gz", "*.gz", true}, // only the last extension counts
        {"archive.tar.gz", "*.tar.gz", false},
        {"name.", "*.", true},
        {"name.", "*", false},
        {"name", "*.", false},
        {"x.avi", " *.avi", false}, // a blank kept from the mask text
        {"x.avi", "*.avi ", false},
        {"x.avi", "*.avi,*.mov", false},
        {"x.avi", "", false},
        {"x.avi", "avi", false},
        {"x.avi", ".avi", false},
        {"dir.d/file", "*", true}, // a dot followed by "/" is no extension
        {"dir.d/file.avi", "*.avi", true},
        {"x.\u00e0vi", "*.\u00c0VI", false}, // only a to z fold
        {"x.\u00e0vi", "*.\u00e0VI", true},
        {"x.stra\u00dfe", "*.STRASSE", false},
        {"x.\u0131so", "*.ISO", false},
        {".jpg", "*.jpg", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFileInFilter(c.name, c.mask), c.expected) << c.name.toStdString() << " / " << c.mask.toStdString();
}

TEST(FilterMasks, MatchMaskList)
{
    const QList<FilterEntry> audio = explodeFiltersMask(FilterAudio);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_TRUE(IsFileInFilterList("song.FLAC", audio[0].masks));
    EXPECT_TRUE(IsFileInFilterList("song.dsf", audio[0].masks));
    EXPECT_FALSE(IsFileInFilterList("album.cue", audio[0].masks));
    EXPECT_TRUE(IsFileInFilterList("album.cue", audio[1].masks));
    EXPECT_FALSE(IsFileInFilterList("anything", {}));
    EXPECT_FALSE(IsFileInFilterList("", {}));
    EXPECT_TRUE(IsFileInFilterList("noext", {"*.a", "*"}));
    EXPECT_FALSE(IsFileInFilterList("x.a", {"", " *.a"}));
}

TEST(FolderListing, FixtureTree)
{
    TempDir tree;
    const QString root = tree.path();
    tree.write("b.avi", "x");
    tree.write("A.AVI", "x");
    tree.write("notes.txt", "x");
    tree.write(".hidden.avi", "x");
    tree.write("noext", "x");
    tree.write("two.dots.avi", "x");
    tree.write("folder.with.dot/inside.avi", "x");
    tree.write("sub/deep.avi", "x");
    tree.write(".hiddendir/x.avi", "x");
    QDir(root).mkdir("empty.avi"); // a folder whose name matches the mask is still a folder
    ASSERT_EQ(::symlink("b.avi", QFile::encodeName(tree.file("link_to_file.avi")).constData()), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tree.file("link_to_dir.avi")).constData()), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(tree.file("link_to_dir")).constData()), 0);
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(tree.file("dangling.avi")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.file("pipe.avi")).constData(), 0644), 0);

    const FolderListing video = listFolder(root, {"*.avi"});
    EXPECT_EQ(asSet(video.files),
              QSet<QString>({"b.avi", "A.AVI", "two.dots.avi", "link_to_file.avi", "dangling.avi", "pipe.avi"}))
        << show(video.files);
    EXPECT_EQ(video.files.size(), 6);
    EXPECT_EQ(asSet(video.folders), QSet<QString>({"folder.with.dot", "sub", "empty.avi"})) << show(video.folders);
    EXPECT_EQ(video.folders.size(), 3);

    const FolderListing bare = listFolder(root, {"*"});
    EXPECT_EQ(bare.files, QStringList{"noext"});
    EXPECT_EQ(asSet(bare.folders), asSet(video.folders));

    // No masks: no files, the folders still.
    const FolderListing none = listFolder(root, {});
    EXPECT_TRUE(none.files.isEmpty());
    EXPECT_EQ(asSet(none.folders), asSet(video.folders));

    // A trailing "/" lists the same folder.
    const FolderListing slash = listFolder(root + "/", {"*.avi"});
    EXPECT_EQ(asSet(slash.files), asSet(video.files));
}

TEST(FolderListing, RootFromEmptyTextAndDelimiter)
{
    const FolderListing empty = listFolder(QString(), {"*"});
    const FolderListing slash = listFolder(QStringLiteral("/"), {"*"});
    EXPECT_EQ(empty.folders, slash.folders);
    EXPECT_EQ(empty.files, slash.files);
    EXPECT_FALSE(empty.folders.isEmpty());
    for (const QString &name : empty.folders)
        EXPECT_TRUE(QFileInfo(QStringLiteral("/") + name).isDir()) << name.toStdString();
}

TEST(FolderListing, UnreadableOrMissingFoldersListAsEmpty)
{
    TempDir tree;
    const QString file = tree.write("plain.avi", "x");
    QDir(tree.path()).mkdir("gone");
    QDir(tree.path()).rmdir("gone");
    const QString cases[] = {
        tree.file("gone"),
        tree.file("never/was/here"),
        file,                                                // a file, not a folder
        tree.path() + "/" + QString(5000, QLatin1Char('x')), // longer than any path
        tree.path() + "/" + QString(300, QLatin1Char('y')),  // longer than any name
    };
    for (const QString &path : cases) {
        const FolderListing listing = listFolder(path, {"*.avi", "*"});
        EXPECT_TRUE(listing.files.isEmpty()) << path.left(80).toStdString();
        EXPECT_TRUE(listing.folders.isEmpty()) << path.left(80).toStdString();
    }
}

TEST(FolderListing, FolderWithoutReadPermissionListsAsEmpty)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    TempDir tree;
    tree.write("locked/a.avi", "x");
    const QByteArray locked = QFile::encodeName(tree.file("locked"));
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    const FolderListing listing = listFolder(tree.file("locked"), {"*.avi"});
    ::chmod(locked.constData(), 0755);
    EXPECT_TRUE(listing.files.isEmpty());
    EXPECT_TRUE(listing.folders.isEmpty());
}

TEST(FolderListing, NamesThatAreNotUtf8AreLeftOut)
{
    TempDir tree;
    RawFiles raw(tree.path());
    raw.touch("bad\xff.avi");
    raw.touch("bad\xef\xbf\xbd.avi"); // a real U+FFFD, spelled right
    raw.touch("half\xc3.avi");
    raw.touch("citt\xc3\xa0.avi");
    raw.mkdir("dir\xfe");

    const FolderListing listing = listFolder(tree.path(), {"*.avi"});
    // The undecodable name would show as the U+FFFD one; choosing it would pick the other file.
    EXPECT_EQ(asSet(listing.files), QSet<QString>({QStringLiteral("bad\ufffd.avi"), QStringLiteral("citt\u00e0.avi")}))
        << show(listing.files);
    EXPECT_TRUE(listing.folders.isEmpty());
    for (const QString &name : listing.files)
        EXPECT_TRUE(QFileInfo::exists(tree.file(name))) << name.toStdString();
}

TEST(FolderListing, LongNamesAndManyEntries)
{
    TempDir tree;
    const QString longName = QString(251, QLatin1Char('n')) + ".avi"; // 255 bytes, the longest name
    tree.write(longName, "x");
    const QString longAccented = QString(125, QChar(0x00e8)) + ".avi"; // 254 bytes in UTF-8
    tree.write(longAccented, "x");
    RawFiles raw(tree.path());
    for (int i = 0; i < 20000; ++i)
        raw.touch(QByteArray("f") + QByteArray::number(i) + (i % 2 ? ".avi" : ".txt"));

    const FolderListing listing = listFolder(tree.path(), {"*.avi"});
    EXPECT_EQ(listing.files.size(), 10002);
    EXPECT_TRUE(listing.files.contains(longName));
    EXPECT_TRUE(listing.files.contains(longAccented));
    EXPECT_EQ(listFolder(tree.path(), {"*.txt", "*.avi"}).files.size(), 20002);
}

TEST(FolderListing, ParentFolder)
{
    struct Case {
        QString path, parent;
    };
    const Case cases[] = {
        {"/home/user", "/home"},
        {"/home", ""},                 // directly below the root: the root
        {"/home/user/", "/home/user"}, // a trailing "/" goes to the same folder without it
        {"", ""},
        {"/", ""},
        {"relative", ""},
        {"a/b", "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parentFolder(c.path), c.parent) << c.path.toStdString();
}

TEST(TypeAhead, FindElementTable)
{
    const QStringList texts{"..", "apple.avi", "/Apps", "banana.avi", "avocado.avi", "/\u00e0bc", "ab"};
    const QChar slash = QLatin1Char('/');
    struct Case {
        int current;
        QString find;
        int expected;
    };
    const Case cases[] = {
        {-1, "a", 1}, // no current entry: from the top
        {1, "a", 1},  // a current entry that begins with the text stays current
        {1, "APP", 1},
        {2, "app", 2}, // folders compared without their "/", a to z without case
        {0, "a", 1},   // after the current one when it does not begin with the text
        {1, "av", 4},  // the text grew past the current entry: on from there
        {3, "A", 4},
        {4, "ab", 6},
        {3, "ap", 1},   // wraps to the top
        {2, "appl", 1}, // wraps past the current entry
        {0, "..", 0},   // only the current entry matches: it is found again
        {-1, "z", -1},
        {-1, "abc", -1},    // longer than the entry's text
        {-1, "\u00c0", -1}, // accented letters do not fold
        {-1, "\u00e0", 5},
        {-1, QString(QChar(0)), -1},
        {1, QStringLiteral("a") + QChar(0), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeAheadFind::findElement(texts, c.current, c.find, slash), c.expected)
            << c.current << " " << c.find.toStdString();
    EXPECT_EQ(TypeAheadFind::findElement({}, -1, "a", slash), -1);
}

TEST(TypeAhead, PressedKeyFindsTheFirstEntryBeginningWithIt)
{
    const QStringList texts{"..", "Alpha", "beta", "Alto", "/dir", "\u00c9mile", "\U0001D11Esym", "\u00e9t\u00e9"};
    const auto textAt = [&](int i) { return texts.at(i); };
    struct Case {
        QString key;
        int expected;
    };
    const Case cases[] = {
        {"a", 1},            // the first from the top, never the one after the current entry
        {"A", 1},  {"B", 2}, // letters without case
        {"/", 4},            // a folder entry's own text begins with "/"
        {".", 0},  {"\u00e9", 5}, {"\u00c9", 5}, {"\U0001D11E", 6}, // a character outside the first plane, taken whole
        {"ab", 1},                                                  // only the first character counts
        {"z", -1}, {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeAheadFind::firstBeginningWithKey(int(texts.size()), textAt, c.key), c.expected)
            << c.key.toStdString();
    EXPECT_EQ(TypeAheadFind::firstBeginningWithKey(0, textAt, "a"), -1);
}

TEST(TypeAhead, KeyCharacters)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QChar expected;
    };
    const QChar none(0);
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", QLatin1Char('a')},
        {Qt::Key_A, Qt::ShiftModifier, "A", QLatin1Char('A')},
        {Qt::Key_5, Qt::NoModifier, "5", QLatin1Char('5')},
        {Qt::Key_Space, Qt::NoModifier, " ", QLatin1Char(' ')},
        {Qt::Key_Agrave, Qt::NoModifier, "\u00e0", QChar(0x00e0)},
        {Qt::Key_Return, Qt::NoModifier, "\r", none},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", none},
        {Qt::Key_Tab, Qt::NoModifier, "\t", none},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", none},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", none},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", none},
        {Qt::Key_Down, Qt::NoModifier, "", none},
        {Qt::Key_Left, Qt::NoModifier, "", none},
        {Qt::Key_F5, Qt::NoModifier, "", none},
        {Qt::Key_Home, Qt::NoModifier, "", none},
        {Qt::Key_End, Qt::NoModifier, "", none},
        {Qt::Key_PageUp, Qt::NoModifier, "", none},
        {Qt::Key_5, Qt::KeypadModifier, "5", none},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", none},
        {Qt::Key_Insert, Qt::NoModifier, "", none},
        {Qt::Key_A, Qt::ControlModifier, "\x01", none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeAheadFind::keyChar(c.key, c.modifiers, c.text), c.expected) << std::hex << c.key;
}

TEST(TypeAhead, BufferCollectsUntilReset)
{
    TypeAheadFind find;
    find.append(QLatin1Char('a'));
    find.append(QLatin1Char('B'));
    EXPECT_EQ(find.text(), QStringLiteral("aB"));
    find.append(QChar(0));
    EXPECT_EQ(TypeAheadFind::findElement({"aB", "ab"}, -1, find.text(), QLatin1Char('/')), -1);
    find.reset();
    EXPECT_TRUE(find.text().isEmpty());
}
