#pragma once

#include <QWidget>

// The web poster search window. Its searching and picture slots come with the poster
// search; until then it is an empty window of the right size.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
};

extern TForm2 *Form2;
