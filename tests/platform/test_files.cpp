#include "platform/Files.h"
#include "platform/PlatformError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::PlatformError;
using platform::readWholeFile;

// The error readWholeFile raises, or an empty message when it raised none.
QString failureOf(const QString &path, qint64 maxSize = platform::kMaxWholeFileSize)
{
    try {
        readWholeFile(path, maxSize);
    } catch (const PlatformError &e) {
        return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    }
    return {};
}

QByteArray nameOf(const QString &path)
{
    return QFile::encodeName(path);
}

TEST(ReadWholeFile, ReadsARegularFileAndALinkToOne)
{
    TempDir dir;
    const QByteArray bytes = QByteArray(200000, 'x') + "end"; // several read chunks
    const QString file = dir.write("sheet.cue", bytes);
    const QString link = dir.file("link.cue");
    ASSERT_EQ(::symlink(nameOf(file).constData(), nameOf(link).constData()), 0);
    EXPECT_EQ(readWholeFile(file), bytes);
    EXPECT_EQ(readWholeFile(link), bytes);
    EXPECT_EQ(readWholeFile(dir.write("empty.cue", "")), QByteArray());
}

TEST(ReadWholeFile, SizeLimit)
{
    TempDir dir;
    const QString file = dir.write("sheet.cue", QByteArray(1000, 'x'));
    EXPECT_EQ(readWholeFile(file, 1000).size(), 1000); // exactly the limit is read
    const QString message = failureOf(file, 999);
    EXPECT_TRUE(message.contains(file) && message.contains("più grande di 999 byte")) << message.toStdString();

    // Beyond the default limit: refused from its size, without reading (the file is sparse).
    const QString huge = dir.write("huge.cue", "");
    ASSERT_EQ(::truncate(nameOf(huge).constData(), platform::kMaxWholeFileSize + 1), 0);
    EXPECT_TRUE(failureOf(huge).contains("più grande di 64 MB")) << failureOf(huge).toStdString();
    ASSERT_EQ(::truncate(nameOf(huge).constData(), platform::kMaxWholeFileSize), 0);
    EXPECT_EQ(readWholeFile(huge).size(), platform::kMaxWholeFileSize);
}

// A FIFO would wait for a writer, and /dev/zero never ends: both are refused at once.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFile)
{
    TempDir dir;
    const QString fifo = dir.file("fifo.cue");
    ASSERT_EQ(::mkfifo(nameOf(fifo).constData(), 0600), 0);
    const QString zero = dir.file("zero.cue");
    ASSERT_EQ(::symlink("/dev/zero", nameOf(zero).constData()), 0);
    const QString fifoLink = dir.file("fifo-link.cue");
    ASSERT_EQ(::symlink(nameOf(fifo).constData(), nameOf(fifoLink).constData()), 0);

    for (const QString &path : {fifo, zero, fifoLink, QStringLiteral("/dev/zero")}) {
        auto reading = std::async(std::launch::async, [path] { return failureOf(path); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let a reader that waits on the FIFO go, so the test ends with its failure.
            const int writer = ::open(nameOf(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << path.toStdString() << ": still reading after 20 s";
        }
        const QString message = reading.get();
        EXPECT_TRUE(message.contains(path) && message.contains("non è un file regolare")) << message.toStdString();
    }

    try {
        readWholeFile(dir.path());
        ADD_FAILURE() << "a folder was read";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.errorCode(), EISDIR);
    }
}

} // namespace
