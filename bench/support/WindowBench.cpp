/*
 * Sets up the window benchmark: m_before is declared ahead of m_app, so the allocator and platform
 * settings come before QApplication, and the dialogs are swapped in for the object's lifetime.
 */
#include "WindowBench.h"

#include "platform/Memory.h"

WindowBench::BeforeTheApplication::BeforeTheApplication()
{
    platform::keepLargeBlocksApart(); // as the program does
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

WindowBench::WindowBench(int &argc, char **argv) : m_app(argc, argv)
{
    qputenv("TMPDIR", m_tmp.path().toLocal8Bit());
    platform::setDialogs(&m_boxes);
}

WindowBench::~WindowBench()
{
    // Uninstalls the silent dialogs before m_boxes, which they point to, is destroyed.
    platform::setDialogs(nullptr);
}
