#pragma once

#include <QListWidget>

// The file browser's entry list. On top of QListWidget it behaves as the dialog expects of
// its list: a typed character makes current the first entry whose text begins with it
// (on key press, before the dialog's own type-ahead sees the release); every key release
// reaches keyUp with the character it carries (code 0 for keys without one); a double
// click anywhere in the list reaches dblClick. Entries may show a text other than their
// own (a folder entry's text is "/" and the name; it shows the bare name). The focus alone
// makes no entry current: only a click, the keys or the type-ahead do.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    // The text an entry shows in place of its own text, when set.
    static constexpr int ShownTextRole = Qt::UserRole + 1;
    static constexpr int RowHeight = 28;

    explicit FileListBox(QWidget *parent = nullptr);

    void keyboardSearch(const QString &search) override;

Q_SIGNALS:
    void keyUp(int key, QChar keyChar);
    void dblClick();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
