// The entry list on its own: a pressed character key selects the first entry beginning
// with it, and each selection it makes runs the window's selection handler once; a refill
// from the store lists what passes the filter.
#include "device/TMovieInfo.h"
#include "mainwindow/EntryListBox.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(EntryList, APressedKeySelectsTheFirstEntryBeginningWithIt)
{
    std::vector<std::shared_ptr<TMovieInfo>> store;
    std::vector<std::shared_ptr<TMovieInfo>> entries;
    for (const char *title : {"Alpha", "beta", "Alto", "Beta Two", "\u00c9t\u00e9"}) {
        store.push_back(std::make_shared<TMovieInfo>(QString(), QString::fromUtf8(title), QString(), nullptr));
        entries.push_back(store.back());
    }
    TEntryListBox list;
    list.resize(200, 100);
    list.setEntries(entries);
    list.setCurrentRow(0);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.setFocus();
    QSignalSpy selections(&list, &TEntryListBox::currentRowChanged);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int row;        // current row afterwards
        int selections; // selection handler runs
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", 0, 0}, // on Alpha: Alpha stays, nothing runs
        {Qt::Key_B, Qt::ShiftModifier, "B", 1, 1},
        {Qt::Key_B, Qt::NoModifier, "b", 1, 0}, // no chaining: "b" again is not "Beta Two"
        {Qt::Key_A, Qt::NoModifier, "a", 0, 1},
        {Qt::Key_A, Qt::NoModifier, "a", 0, 0}, // "aa" is not a prefix search
        {Qt::Key_Eacute, Qt::NoModifier, "\u00e9", 4, 1},
        {Qt::Key_Z, Qt::NoModifier, "z", 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        selections.clear();
        QTest::sendKeyEvent(QTest::Press, &list, c.key, c.text, c.modifiers);
        QTest::sendKeyEvent(QTest::Release, &list, c.key, c.text, c.modifiers);
        EXPECT_EQ(list.currentRow(), c.row);
        EXPECT_EQ(selections.count(), c.selections);
        EXPECT_TRUE(list.selectionModel()->isRowSelected(c.row, {}));
    }
}

TEST(EntryList, ARefillFromTheStoreListsWhatPassesAndNothingOfTheRefillBefore)
{
    // The rows' room is reused from one refill to the next: a refill with fewer rows must
    // leave none of the earlier ones, and every row holds its entry with its title then.
    TMovieStore store;
    for (int i = 0; i < 40; ++i) {
        auto entry = std::make_shared<TMovieInfo>(QString::number(i), QStringLiteral("Film %1").arg(i),
                                                  QStringLiteral("Generic.jpg"), nullptr);
        entry->MediaType = i % 4 == 0 ? TMovieInfo::kAudio : 1;
        store.Add(entry->MovieTitle, entry);
    }
    TEntryListBox list;
    TEntryFilter filter;
    filter.allDevices = true;
    struct Case {
        const char *title;
        int contentType;
        QStringList rows;
    };
    QStringList video, audio;
    for (int i = 0; i < 40; ++i)
        (i % 4 == 0 ? audio : video) << QStringLiteral("Film %1").arg(i);
    const Case cases[] = {
        {"", 0, video}, {"FILM 1", 1, {QStringLiteral("Film 12"), QStringLiteral("Film 16")}},
        {"", 1, audio}, {"nothing", 0, {}},
        {"", 0, video},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        filter.titleFilter = QString::fromLatin1(c.title);
        filter.contentTypeIndex = c.contentType;
        list.setEntries(store, filter);
        QStringList rows;
        for (int row = 0; row < list.count(); ++row) {
            rows << list.itemText(row);
            EXPECT_EQ(list.entryAt(row)->MovieTitle, list.itemText(row));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(list.model()->rowCount(), c.rows.size());
    }
    // An entry edited after the refill keeps its row's text until the next one.
    store.Objects(1)->MovieTitle = QStringLiteral("Edited");
    EXPECT_EQ(list.itemText(0), QStringLiteral("Film 1"));
    list.setEntries(store, filter);
    EXPECT_EQ(list.itemText(0), QStringLiteral("Edited"));
    // The rows hold their entries: the store may let them go.
    const std::shared_ptr<TMovieInfo> first = store.entry(1);
    store.Clear();
    EXPECT_EQ(first.use_count(), 2);
}
