// Lists a folder of 20,000 files (half of them matching the mask) with the file browser's
// folder listing and with the dialog's own listing (list items included), and compares
// each with a bare directory read of the same folder in the same run. Fastest of several
// rounds counts, to keep scheduler noise out; the figures never fail a build.
#include "filebrowser/GyrafoldOpenFile.h"
#include "filesearch/FolderListing.h"
#include "mainlogic/FilterTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

constexpr int kFiles = 20000;

// Milliseconds per call: the fastest of several rounds.
double msPerCall(const std::function<qsizetype()> &call, int rounds = 9)
{
    double best = 1e300;
    volatile qsizetype sink = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        sink = sink + call();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

// The reference: every name of the folder read and decoded, nothing else.
qsizetype bareRead(const QByteArray &folder)
{
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return -1;
    QStringList names;
    while (const dirent *entry = readdir(dir))
        names.append(QFile::decodeName(entry->d_name));
    closedir(dir);
    return names.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray name = folder + "Film numero " + QByteArray::number(i) + (i % 2 ? ".mkv" : ".txt");
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
        if (fd < 0)
            return 1;
        ::close(fd);
    }

    const QStringList masks = explodeFiltersMask(FilterVideo).first().masks;
    TFormOpenFile form;
    form.ExplodeFiltersMask(form.cbFiltro, FilterVideo);
    form.cbFiltro->setCurrentIndex(0);

    // All three must see the same folder before their times mean anything.
    const qsizetype bareCount = bareRead(folder);
    const FolderListing listing = listFolder(dir.path(), masks);
    form.CaricaListBox(dir.path(), QString());
    if (bareCount != kFiles + 2 || listing.files.size() != kFiles / 2 || form.ListBox1->count() != kFiles / 2 + 1) {
        std::fprintf(stderr, "counts differ: bare %lld, listing %lld, dialog %d\n", static_cast<long long>(bareCount),
                     static_cast<long long>(listing.files.size()), form.ListBox1->count());
        return 1;
    }

    const double bare = msPerCall([&] { return bareRead(folder); });
    const double listed = msPerCall([&] { return listFolder(dir.path(), masks).files.size(); });
    const double dialog = msPerCall([&] {
        form.CaricaListBox(dir.path(), QString());
        return qsizetype(form.ListBox1->count());
    });

    // Every file matching: 20,000 list items.
    const QString everyFile = QStringLiteral("Tutti|*.mkv;*.txt");
    const QStringList everyMask = explodeFiltersMask(everyFile).first().masks;
    form.cbFiltro->clear();
    form.ExplodeFiltersMask(form.cbFiltro, everyFile);
    form.cbFiltro->setCurrentIndex(0);
    const double listedAll = msPerCall([&] { return listFolder(dir.path(), everyMask).files.size(); });
    const double dialogAll = msPerCall([&] {
        form.CaricaListBox(dir.path(), QString());
        return qsizetype(form.ListBox1->count());
    });
    if (form.ListBox1->count() != kFiles + 1)
        return 1;

    std::printf("folder of %d files\n", kFiles);
    std::printf("bare directory read                    %8.2f ms\n", bare);
    std::printf("half matching: listFolder              %8.2f ms   ratio to bare %.2f\n", listed, listed / bare);
    std::printf("half matching: CaricaListBox (items)   %8.2f ms   ratio to bare %.2f\n", dialog, dialog / bare);
    std::printf("all matching:  listFolder              %8.2f ms   ratio to bare %.2f\n", listedAll, listedAll / bare);
    std::printf("all matching:  CaricaListBox (items)   %8.2f ms   ratio to bare %.2f\n", dialogAll, dialogAll / bare);
    return 0;
}
