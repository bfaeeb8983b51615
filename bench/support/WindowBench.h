#pragma once

#include "platform/Dialogs.h"

#include <QApplication>
#include <QTemporaryDir>

// What a benchmark of the real main window sets up before it creates the window: the
// program's allocator setting, the offscreen platform unless another is asked for, the application, a temporary folder
// as TMPDIR, and message boxes that answer No at once (the benchmark measures the window, not a person) and count the
// messages shown. Make it first in main, before the window.
class WindowBench {
public:
    WindowBench(int &argc, char **argv);
    ~WindowBench();
    WindowBench(const WindowBench &) = delete;
    WindowBench &operator=(const WindowBench &) = delete;

    int messagesShown() const { return m_boxes.messages; }

private:
    struct BeforeTheApplication {
        BeforeTheApplication();
    };
    struct SilentDialogs : platform::Dialogs {
        int messages = 0;
        void showMessage(const QString &) override { ++messages; }
        platform::ModalResult messageDlg(const QString &, platform::DialogType, platform::DialogButtons) override
        {
            return platform::ModalResult::No;
        }
        QString inputBox(const QString &, const QString &, const QString &defaultText) override { return defaultText; }
        void showError(const QString &) override { ++messages; }
    };

    BeforeTheApplication m_before;
    QApplication m_app;
    QTemporaryDir m_tmp;
    SilentDialogs m_boxes;
};
