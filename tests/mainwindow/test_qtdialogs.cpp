// The real boxes over a themed window: their texts stay readable.
#include "mainwindow/QtDialogs.h"
#include "mainwindow/Theme.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The lightness range of a label as drawn in its box: its ground and its glyphs.
int contrastOf(QLabel *label)
{
    // The label's rectangle is grabbed from its window rather than from the label alone, so the
    // ground the box paints behind the label is part of the image.
    const QImage image = label->window()->grab(QRect(label->mapTo(label->window(), QPoint()), label->size())).toImage();
    // lo starts at the top of qGray's 0–255 range and hi at the bottom, so the first pixel sets
    // both.
    int lo = 255, hi = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            lo = std::min(lo, qGray(image.pixel(x, y)));
            hi = std::max(hi, qGray(image.pixel(x, y)));
        }
    // A dark ground of gray 20 under glyphs of gray 230 gives 210, well over the 120 the test
    // requires.
    return hi - lo;
}

} // namespace

TEST(QtDialogs, BoxesOverTheThemedWindowKeepTheirTextsReadable)
{
    QWidget window;
    // The window gets the property and the theme's sheet, so it is drawn as the themed main
    // window.
    window.setProperty("ulvoBackground", true);
    window.setStyleSheet(Theme::styleSheet());
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    platform::QtDialogs boxes;
    const QString text = QStringLiteral("Attenzione, Salvare i cambiamenti?");
    // Every kind of box shows the same text, so its label can be found by comparing texts.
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
        // Each ask runs a modal loop and returns only when its box closes, so the check is queued
        // on a zero timer to run inside that loop. The 50 ms wait lets the box appear and paint,
        // and close() lets ask() return. If no label matches, contrast stays -1 and the check
        // below fails.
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

TEST(QtDialogs, EveryBoxLooksTheSameWhateverWindowIsUnderIt)
{
    // The themed main window, a window of another look (the poster window's), and none.
    QWidget themedWindow;
    themedWindow.setProperty("ulvoBackground", true);
    themedWindow.setStyleSheet(Theme::styleSheet());
    QWidget otherWindow;
    otherWindow.setObjectName(QStringLiteral("Form2"));
    // The object-name selector limits this ground to the window itself.
    otherWindow.setStyleSheet(QStringLiteral("QWidget#Form2 { background-color: #351F1F; }"));
    QWidget *const unders[] = {&themedWindow, &otherWindow, nullptr};

    platform::QtDialogs boxes;
    const QString text = QStringLiteral("Attenzione, Salvare i cambiamenti?");
    struct Look {
        QColor ground, button;
        bool operator==(const Look &) const = default;
    };
    QList<Look> looks;
    for (QWidget *under : unders) {
        SCOPED_TRACE(under ? under->objectName().toStdString() + " window" : "no window");
        if (under) {
            under->resize(400, 300);
            under->show();
            under->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(under));
        }
        Look look;
        QTimer::singleShot(0, [&] {
            QTest::qWait(50);
            QWidget *box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            // With no window under it, the box must have no parent.
            EXPECT_EQ(box->parentWidget(), under);
            const QImage image = box->grab().toImage();
            // Pixel (2, 2) samples the box's ground just inside its edge.
            look.ground = image.pixelColor(2, 2);
            const auto buttons = box->findChildren<QPushButton *>();
            if (!buttons.isEmpty()) {
                const QRect face(buttons.first()->mapTo(box, QPoint()), buttons.first()->size());
                // The button is sampled at its centre column, 4 px below its top, to read its face
                // rather than its border.
                look.button = image.pixelColor(face.center().x(), face.top() + 4);
            }
            box->close();
        });
        boxes.messageDlg(text, platform::DialogType::Warning, platform::mbYes | platform::mbNo);
        EXPECT_EQ(look.ground, QColor(0x1E, 0x06, 0x06));
        EXPECT_GT(look.button.red(), 0xB0); // the theme's red button face
        EXPECT_LT(look.button.green(), 0x30);
        looks.append(look);
        if (under)
            under->hide();
    }
    ASSERT_EQ(looks.size(), 3);
    // The defaulted == compares both colours, so the three boxes must match in ground and button.
    EXPECT_TRUE(looks[0] == looks[1] && looks[1] == looks[2]);
}
