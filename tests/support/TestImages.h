#pragma once

#include <QByteArray>
#include <QColor>

// A small valid JPEG made in memory: a width x height picture filled with one colour.
QByteArray testJpeg(int width = 16, int height = 12, const QColor &color = QColor(200, 30, 30));
