#pragma once

// Builds the real main window for widget and end-to-end tests: the log goes to a
// temporary folder, every box goes to the scripted dialogs, HTTP time-outs are short.
// Construct it only inside a network namespace: the window probes the network at once.
#include "ScriptedDialogs.h"
#include "mainwindow/UlvoGyrafoldPrincipale.h"
#include "platform/HttpClient.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>

class MainWindowHarness {
public:
    explicit MainWindowHarness(bool create = true) : m_tmp("TMPDIR", m_dir.path().toLocal8Bit().constData())
    {
        platform::setDialogs(&dialogs);
        m_savedTimeouts = platform::HttpClient::defaultTimeouts();
        platform::HttpClient::Timeouts t;
        t.connectMs = 2000;
        t.stallSeconds = 3;
        t.totalSeconds = 30;
        platform::HttpClient::setDefaultTimeouts(t);
        if (create)
            this->create();
    }
    ~MainWindowHarness()
    {
        form.reset();
        Form1 = nullptr;
        platform::HttpClient::setDefaultTimeouts(m_savedTimeouts);
        platform::setDialogs(nullptr);
    }

    void create()
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }

    Ui::TForm1 &ui() { return *form->ui; }
    QString tempFolder() const { return m_dir.path(); }

    QStringList logLines() const
    {
        QFile f(form->GyrafoldLog->FileName);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromLocal8Bit(f.readAll());
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text.split(QLatin1Char('\n'));
    }

    // Runs the event loop until the condition holds or the time is up.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    platform::ScriptedDialogs dialogs;
    std::unique_ptr<TForm1> form;

private:
    TempDir m_dir;
    ScopedEnv m_tmp;
    platform::HttpClient::Timeouts m_savedTimeouts;
};
