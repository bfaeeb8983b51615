/*
 * Tests for filterEntries and entryPassesFilter over a TMovieStore that the fixture fills. add
 * puts one TMovieInfo into the store under a store string, and shown turns a filter's result into
 * the list of titles in store order. Each test sets some TEntryFilter fields and checks which
 * titles come back: the title text, no cover only, the device choice and the content type index.
 * The last test also checks that the single-entry decision matches the list for every stored item.
 */
#include "mainlogic/EntryFilter.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class EntryFilter : public ::testing::Test {
protected:
    // The entry's title is the store string unless a title is given, so a test can make the two
    // differ. Every entry gets the same id "id", and the returned pointer is owned by the
    // shared_ptr that was handed to the store.
    TMovieInfo *add(const QString &storeString, const std::shared_ptr<TUlvoServer> &device,
                    const QString &image = "c.jpg", qint32 type = 0, const QString &title = QString())
    {
        auto entry = std::make_shared<TMovieInfo>("id", title.isEmpty() ? storeString : title, image, device);
        entry->MediaType = type;
        store.Add(storeString, entry);
        return entry.get();
    }

    // The titles shown, in list order.
    QStringList shown(const TEntryFilter &filter) const
    {
        QStringList titles;
        for (const auto &entry : filterEntries(store, filter))
            titles << entry->MovieTitle;
        return titles;
    }

    // allDevices is set so the device test drops nothing, and the other fields keep their
    // defaults.
    TEntryFilter onlyTitle(const QString &text) const
    {
        TEntryFilter filter;
        filter.titleFilter = text;
        filter.allDevices = true;
        return filter;
    }

    TMovieStore store;
    // sala and salaAgain are two records with the same address, 192.168.1.20. The Device test
    // expects them to count as one device.
    std::shared_ptr<TUlvoServer> sala = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    // same address, other record
    std::shared_ptr<TUlvoServer> salaAgain = std::make_shared<TUlvoServer>("192.168.1.20", "A8", "Sala bis", 3);
    std::shared_ptr<TUlvoServer> studio = std::make_shared<TUlvoServer>("192.168.1.30", "B1", "Studio", 1);
};

TEST_F(EntryFilter, TitleText)
{
    // The titles cover case, non-ASCII letters (È and è), a leading blank, and text that is a
    // prefix of other titles.
    for (const char *title : {"The MATRIX", "Matador", "Blade Runner", "Amores", "PERCH\u00c8", "perch\u00e8", "Mat",
                              "Alien", " Leading blank", "ZORRO", "zorro"})
        add(QString::fromUtf8(title), sala);

    // Empty text lists everything in store order. Otherwise the match is a substring test that
    // ignores case only for a to z. For example, "mat" finds "The MATRIX" in the middle of the
    // title, and " " finds the three titles that contain a space.
    const std::pair<QString, QStringList> cases[] = {
        {"",
         {"The MATRIX", "Matador", "Blade Runner", "Amores", QStringLiteral("PERCH\u00c8"),
          QStringLiteral("perch\u00e8"), "Mat", "Alien", " Leading blank", "ZORRO", "zorro"}},
        {"mat", {"The MATRIX", "Matador", "Mat"}},
        {"MAT", {"The MATRIX", "Matador", "Mat"}},
        {"tHe mAtRiX", {"The MATRIX"}},
        {"zorro", {"ZORRO", "zorro"}}, // the fold reaches z
        {"ZORRO", {"ZORRO", "zorro"}},
        {QStringLiteral("\u00e8"), {QStringLiteral("perch\u00e8")}}, // only a to z are folded
        {QStringLiteral("\u00c8"), {QStringLiteral("PERCH\u00c8")}},
        {"perch", {QStringLiteral("PERCH\u00c8"), QStringLiteral("perch\u00e8")}},
        {" ", {"The MATRIX", "Blade Runner", " Leading blank"}},
        {" mat", {"The MATRIX"}}, // not trimmed: "Matador" does not match
        {" leading", {" Leading blank"}},
        {"matador!", {}},
        {"the matrix reloaded", {}},
    };
    // The text is streamed in quotes so that a blank or empty filter is visible in a failure
    // message.
    for (const auto &[text, titles] : cases)
        EXPECT_EQ(shown(onlyTitle(text)), titles) << '"' << text.toStdString() << '"';
}

TEST_F(EntryFilter, TitleTextLooksAtTheStoreString)
{
    add("Old Name", sala, "c.jpg", 0, "New Name"); // edited and saved after it entered the store
    // The text is matched against "Old Name", the store string, not against the entry's
    // MovieTitle.
    EXPECT_EQ(shown(onlyTitle("old")), QStringList({"New Name"}));
    EXPECT_EQ(shown(onlyTitle("new")), QStringList());
}

TEST_F(EntryFilter, NoCoverOnly)
{
    // Only "Generic.jpg" exactly counts as no cover: other letter case, blanks, ".jpeg" and an
    // empty name do not. The brackets keep the store string visible even when the image name is
    // empty.
    for (const char *image :
         {"Generic.jpg", "generic.jpg", "GENERIC.JPG", "", "Generic.jpg ", " Generic.jpg", "Generic.jpeg", "cover.jpg"})
        add(QStringLiteral("[%1]").arg(image), sala, image);
    TEntryFilter filter;
    filter.allDevices = true;
    filter.noCoverOnly = true;
    EXPECT_EQ(shown(filter), QStringList({"[Generic.jpg]"}));
    filter.noCoverOnly = false;
    EXPECT_EQ(shown(filter).size(), 8);
}

TEST_F(EntryFilter, Device)
{
    add("on sala", sala);
    add("on sala again", salaAgain);
    add("on studio", studio);
    add("on no device", nullptr);

    struct Case {
        bool allDevices;
        const TUlvoServer *selected;
        QStringList titles;
    };
    // With allDevices set, the selection is ignored and even the entry without a device is listed.
    // Without it, a null selection lists nothing, and the entry with no device never matches a
    // chosen device.
    const Case cases[] = {
        {false, sala.get(), {"on sala", "on sala again"}}, // told apart by address, not by record
        {false, salaAgain.get(), {"on sala", "on sala again"}},
        {false, studio.get(), {"on studio"}},
        {false, nullptr, {}},
        {true, nullptr, {"on sala", "on sala again", "on studio", "on no device"}},
        {true, studio.get(), {"on sala", "on sala again", "on studio", "on no device"}},
    };
    for (const Case &c : cases) {
        TEntryFilter filter;
        filter.allDevices = c.allDevices;
        filter.selectedDevice = c.selected;
        // The failure message prints the selected device's UlvoID, or "-" when none is selected.
        EXPECT_EQ(shown(filter), c.titles)
            << c.allDevices << ' ' << (c.selected ? c.selected->UlvoID.toStdString() : "-");
    }
}

TEST_F(EntryFilter, ContentType)
{
    // The negative value and 2147483647 show that index 0 means every type except 4, not a range.
    for (qint32 type : {0, 1, 2, 3, 4, 5, -7, 2147483647})
        add(QString::number(type), sala, "c.jpg", type);
    // Any index other than 0 and 1 lists nothing.
    const std::pair<int, QStringList> cases[] = {
        {0, {"0", "1", "2", "3", "5", "-7", "2147483647"}}, // Video: anything but 4
        {1, {"4"}},                                         // Audio: exactly 4
        {-1, {}},                                           // no selection
        {2, {}},
    };
    for (const auto &[index, titles] : cases) {
        TEntryFilter filter;
        filter.allDevices = true;
        filter.contentTypeIndex = index;
        EXPECT_EQ(shown(filter), titles) << index;
    }
}

TEST_F(EntryFilter, AllFourTestsTogether)
{
    // Against the first filter, only this entry and the salaAgain one pass. The cover.jpg entry
    // fails on the cover, the studio one on the device, "Alien" on the title, and the type 4 entry
    // on the content type. So the default contentTypeIndex behaves like 0 and the default
    // allDevices like false.
    add("Matrix", sala, "Generic.jpg", 0);
    add("Matrix", sala, "cover.jpg", 0);
    add("Matrix", studio, "Generic.jpg", 0);
    add("Matrix", sala, "Generic.jpg", 4, "Matrix OST");
    add("Alien", sala, "Generic.jpg", 0);
    add("Matrix", salaAgain, "Generic.jpg", 1, "Matrix again");

    TEntryFilter filter;
    filter.titleFilter = "matr";
    filter.noCoverOnly = true;
    filter.selectedDevice = sala.get();
    EXPECT_EQ(shown(filter), QStringList({"Matrix", "Matrix again"}));
    filter.contentTypeIndex = 1;
    // With index 1, only the type 4 entry remains. It passes the title test because the test reads
    // its store string "Matrix", not its title.
    EXPECT_EQ(shown(filter), QStringList({"Matrix OST"}));

    // The single-entry decision agrees with the list.
    for (const TMovieStore::Item &item : store.items()) {
        const bool listed = item.object->MovieTitle == "Matrix OST";
        // entryPassesFilter takes the store string and the entry separately, just as the list
        // does.
        EXPECT_EQ(entryPassesFilter(item.string, *item.object, filter), listed)
            << item.object->MovieTitle.toStdString();
    }
}

TEST_F(EntryFilter, EmptyStore)
{
    // An empty store gives an empty result, not an error.
    EXPECT_TRUE(filterEntries(store, onlyTitle("x")).empty());
}

} // namespace
