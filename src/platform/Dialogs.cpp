/*
 * Keeps the process-wide dialog implementation behind dialogs(): the pointer installed by
 * setDialogs, or, while it is null, a fallback that prints each text to stderr, answers No to
 * messageDlg and returns the default text from inputBox.
 */
#include "platform/Dialogs.h"

#include <QStringList>

#include <cstdio>

namespace platform {

namespace {
class FallbackDialogs : public Dialogs {
public:
    void showMessage(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    ModalResult messageDlg(const QString &text, DialogType, DialogButtons) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return ModalResult::No;
    }
    QString inputBox(const QString &, const QString &, const QString &defaultText) override { return defaultText; }
    void showError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

FallbackDialogs g_fallback;
Dialogs *g_current = nullptr;
} // namespace

Dialogs &dialogs()
{
    return g_current ? *g_current : g_fallback;
}

void setDialogs(Dialogs *implementation)
{
    g_current = implementation;
}

} // namespace platform
