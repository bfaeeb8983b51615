// The entry list on its own: a pressed character key selects the first entry beginning
// with it, and each selection it makes runs the window's selection handler once.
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
