#pragma once

// End-to-end fixture of the poster search: the stand-in device and the real main window,
// the web stand-in (HTTPS search server and HTTP picture server on loopback), and the real
// poster search window. Runs only inside a network namespace.
#include "CatalogueRoadFixture.h"

#include "WebStandIn.h"

#include "postersearch/FindPosters.h"
#include "postersearch/FloatProgressBar.h"
#include "postersearch/ImageSlot.h"
#include "postersearch/ThreadedImageRequest.h"
#include "ui_FindPosters.h"
#include "websearch/ImageSearch.h"

#include <QDir>
#include <QFileInfo>

// The first header of that name (case-insensitive) of a web stand-in record.
inline QString webHeader(const QJsonObject &record, const QString &name)
{
    for (const QJsonValue &h : record.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = h.toArray();
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.at(1).toString();
    }
    return {};
}

inline bool hasWebHeader(const QJsonObject &record, const QString &name)
{
    for (const QJsonValue &h : record.value(QStringLiteral("headers")).toArray())
        if (h.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// JPEG colours come back approximately.
inline bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

inline QColor centreOf(const QImage &image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

class PosterSearchTest : public ::testing::Test {
protected:
    PosterSearchTest()
        : m_host(websearch::kImageSearchHostVariable, WebStandIn::searchHost().toLatin1().constData()), h(false)
    {
        // Short limits, so the tests of slow and stuck peers end soon.
        platform::TransferLimits page = websearch::defaultPageLimits();
        platform::TransferLimits picture = websearch::defaultPictureLimits();
        page.connectMs = picture.connectMs = 3000;
        page.lowSpeedSeconds = picture.lowSpeedSeconds = 3;
        page.stallSeconds = picture.stallSeconds = 3;
        page.totalSeconds = 30;
        picture.totalSeconds = 15;
        websearch::setTransferLimits(page, picture);
    }

    ~PosterSearchTest() override
    {
        form2.reset();
        Form2 = nullptr;
        // Workers need no one to wait for them; a test does, so the next one starts clean.
        EXPECT_TRUE(TThreadImageRequest::waitForAll(60000));
        h.form.reset();
        Form1 = nullptr;
        websearch::setTransferLimits(m_pageDefaults, m_pictureDefaults);
    }

    // The device with its catalogue, the web stand-in, the main window and the search window.
    void startAll(WebStandIn::Trust trust = WebStandIn::Trust::Trusted, VirtualDevice d = defaultDevice())
    {
        web = std::make_unique<WebStandIn>(trust);
        configureWeb(*web);
        ASSERT_TRUE(web->start());
        m_ca = std::make_unique<ScopedEnv>(websearch::kExtraCaFileVariable, web->caFile().toLocal8Bit().constData());
        device = std::make_unique<StandInDevice>(QList<VirtualDevice>{d});
        ASSERT_TRUE(device->start());
        h.create();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
    }

    static VirtualDevice defaultDevice()
    {
        VirtualDevice d;
        d.catalogue = catalogueOf({
            {"1", "Heat", "heat.jpg", 1},
            {"2", "Il Postino", "Generic.jpg", 2},
            {"3", "Abbey Road", "abbey.jpg", 4},
        });
        d.covers[QStringLiteral("heat.jpg")] = jpegOf(Qt::gray);
        d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
        d.covers[QStringLiteral("abbey.jpg")] = jpegOf(Qt::gray);
        return d;
    }

    // Tests set the web's answers here before startAll.
    std::function<void(WebStandIn &)> configureWeb = [](WebStandIn &) {};

    TFloatProgressBar *bar() { return form2->ui->ProgressBar1; }
    QColor slotColour(int i) { return centreOf(form2->myImageList.at(i)->bitmap()); }

    bool searchEnded(int timeoutMs = 20000)
    {
        return MainWindowHarness::waitUntil([] { return TThreadImageRequest::running() == 0; }, timeoutMs);
    }

    // Log lines after the first (the start-up line), without their time stamps.
    QStringList logTexts()
    {
        QStringList out;
        for (const QString &line : h.logLines().mid(1))
            out.append(line.mid(line.indexOf(QStringLiteral(": ")) + 2));
        return out;
    }

    static QString picturePath(int i) { return QStringLiteral("/p%1.jpg").arg(i); }
    static QColor colourOf(int i) { return QColor::fromHsv((i * 47) % 360, 255, 230); }

private:
    ScopedEnv m_host;
    std::unique_ptr<ScopedEnv> m_ca;
    platform::TransferLimits m_pageDefaults = websearch::defaultPageLimits();
    platform::TransferLimits m_pictureDefaults = websearch::defaultPictureLimits();

protected:
    std::unique_ptr<WebStandIn> web;
    std::unique_ptr<StandInDevice> device;
    MainWindowHarness h;
    std::unique_ptr<TForm2> form2;
};
