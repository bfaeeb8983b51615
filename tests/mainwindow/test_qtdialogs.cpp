// The real boxes over a themed window: their texts stay readable.
#include "mainwindow/QtDialogs.h"
#include "mainwindow/Theme.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The lightness range of a label as drawn in its box: its ground and its glyphs.
int contrastOf(QLabel *label)
{
    const QImage image = label->window()->grab(QRect(label->mapTo(label->window(), QPoint()), label->size())).toImage();
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            lo = std::min(lo, qGray(image.pixel(x, y)));
            hi = std::max(hi, qGray(image.pixel(x, y)));
        }
    return hi - lo;
}

} // namespace

TEST(QtDialogs, BoxesOverTheThemedWindowKeepTheirTextsReadable)
{
    QWidget window;
    window.setProperty("ulvoBackground", true);
    window.setStyleSheet(Theme::styleSheet());
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    platform::QtDialogs boxes;
    const QString text = QStringLiteral("Attenzione, Salvare i cambiamenti?");
    const std::function<void()> asks[] = {
        [&] { boxes.messageDlg(text, platform::DialogType::Warning, platform::mbYes | platform::mbNo); },
        [&] { boxes.showMessage(text); },
        [&] { boxes.showError(text); },
        [&] { boxes.inputBox(QStringLiteral("Ulvo"), text, QString()); },
    };
    for (const auto &ask : asks) {
        // The boxes stand over the window that is active when they ask.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        int contrast = -1;
        QTimer::singleShot(0, [&] {
            QTest::qWait(50);
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->parentWidget(), &window);
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->text() == text)
                    contrast = contrastOf(label);
            box->close();
        });
        ask();
        EXPECT_GT(contrast, 120);
    }
}
