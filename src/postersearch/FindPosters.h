#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class TImageSlot;
class TPosterGate;

namespace Ui {
class TForm2;
}

// The web poster search window: up to eight pictures found for a text, each searched by a
// worker of its own (TThreadImageRequest); a double-clicked picture becomes the cover of
// the entry selected in the main window. Closing only hides it.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget *parent = nullptr);
    ~TForm2() override;

    // Starts one search for the text; the pictures it finds fill the slots from slot 0.
    void StartSearch(const QString &strToSearch);
    // Empties the eight slots (their bitmaps keep their sizes).
    void ClearImages();
    static QString RemoveNonFSChars(const QString &S);

    // The eight picture slots, Image1 to Image8.
    QList<TImageSlot *> myImageList;
    std::unique_ptr<Ui::TForm2> ui;

public Q_SLOTS:
    void FormCreate();
    void Button1Click();
    // The double-click handler of every slot.
    void AssignImageToMovie(TImageSlot *Sender);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::shared_ptr<TPosterGate> m_gate;
};

extern TForm2 *Form2;
