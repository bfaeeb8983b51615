// Records and refreshes: what a refresh no longer needs is released, and what is still in
// use (the edited entry, its device) stays valid. The real main window against the
// stand-in device.
#include "CatalogueRoadFixture.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

QList<Entry> numberedEntries(int count, const QString &prefix)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.id = QString::number(i);
        e.title = prefix + QString::number(i);
        entries.append(e);
    }
    return entries;
}

VirtualDevice deviceWith(const QList<Entry> &entries)
{
    VirtualDevice d;
    d.catalogue = catalogueOf(entries);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    return d;
}

template <typename T> long liveCount(const std::vector<std::weak_ptr<T>> &records)
{
    return long(std::count_if(records.begin(), records.end(), [](const auto &r) { return !r.expired(); }));
}

} // namespace

TEST(RecordOwnership, TenRefreshesOfTheSameCatalogueKeepOneCatalogueAlive)
{
    constexpr int kEntries = 300;
    StandInDevice device({deviceWith(numberedEntries(kEntries, QStringLiteral("Film ")))});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;

    std::vector<std::weak_ptr<TMovieInfo>> entries;
    std::vector<std::weak_ptr<TUlvoServer>> devices;
    auto collect = [&] {
        ASSERT_EQ(h.form->AllMoviesList.Count(), kEntries);
        for (int i = 0; i < kEntries; ++i)
            entries.push_back(h.form->AllMoviesList.entry(i));
        devices.push_back(h.form->AllMoviesList.entry(0)->UlvoServer);
    };
    collect();
    for (int refresh = 0; refresh < 10; ++refresh) {
        h.form->btnRefreshUlvoClick();
        collect();
    }
    // Eleven loads made; only the last one's records are alive, and one device record.
    EXPECT_EQ(entries.size(), std::size_t(11 * kEntries));
    EXPECT_EQ(liveCount(entries), kEntries);
    EXPECT_EQ(liveCount(devices), 1);
    EXPECT_FALSE(entries.back().expired());
    EXPECT_EQ(h.ui().ListBox1->count(), kEntries);
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST(RecordOwnership, AnEditedEntryOutlivesTheRefreshThatDropsItsCatalogue)
{
    StandInDevice device({deviceWith(numberedEntries(3, QStringLiteral("Old ")))});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Old 0"));
    const std::weak_ptr<TMovieInfo> edited = ui.ListBox1->entryRefAt(0);
    const std::weak_ptr<TUlvoServer> oldDevice = edited.lock()->UlvoServer;

    // The device now lists other entries under other identifiers.
    QList<Entry> fresh = numberedEntries(3, QStringLiteral("New "));
    for (Entry &e : fresh)
        e.id = QStringLiteral("n") + e.id;
    ASSERT_TRUE(device.update({deviceWith(fresh)}));

    ui.memoPlot->setPlainText(QStringLiteral("edited before the refresh"));
    // No while the refresh starts: the edit stays pending while the store and then the
    // list let the old catalogue go. Yes when the new catalogue's first entry is selected.
    h.dialogs.queueAnswer(platform::ModalResult::No);
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    h.form->btnRefreshUlvoClick();

    ASSERT_EQ(h.dialogs.shown().size(), 2);
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("0"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("film_name")), QStringLiteral("Old 0"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("edited before the refresh"));
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("New 0"));
    EXPECT_EQ(ui.ListBox1->itemText(0), QStringLiteral("New 0")); // no list item took the old title

    // Saved and left: nothing holds the old entry or its device any more.
    EXPECT_TRUE(edited.expired());
    EXPECT_TRUE(oldDevice.expired());
}
