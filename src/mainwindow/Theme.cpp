#include "mainwindow/Theme.h"

#include <QFile>
#include <QWidget>

static void initUlvoResources()
{
    // The resources live in a static library: name them once so the linker keeps them.
    static const bool done = [] {
        Q_INIT_RESOURCE(ulvo);
        return true;
    }();
    (void)done;
}

namespace Theme {

QString styleSheet()
{
    initUlvoResources();
    QFile file(QStringLiteral(":/ulvo/ulvo.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

static QPixmap picture(const char *name)
{
    initUlvoResources();
    return QPixmap(QStringLiteral(":/ulvo/pictures/") + QLatin1String(name));
}

void usePixelFontSizes(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->testAttribute(Qt::WA_SetFont) || w->font().pointSize() <= 0)
            continue;
        QFont font = w->font();
        font.setPixelSize(font.pointSize());
        w->setFont(font);
    }
}

QPixmap panelPicture()
{
    return picture("panel.png");
}
QPixmap connectorPicture()
{
    return picture("connector.png");
}
QPixmap leftArrowPicture()
{
    return picture("arrow_left.png");
}
QPixmap rightArrowPicture()
{
    return picture("arrow_right.png");
}

} // namespace Theme
