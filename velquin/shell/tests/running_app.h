#pragma once

#include "fake_prompter.h"

#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

// A test that drives the whole program through its main window, with the fake prompter
// answering every dialog.
class RunningAppTest : public testing::Test {
protected:
    // Starts the program; a size also shows the window at that size, as an operator sees it.
    void startApp(QSize shownSize = QSize())
    {
        m_app = std::make_unique<CPelorinApp>(&m_prompter);
        ASSERT_TRUE(m_app->initInstance({}, false));
        m_frame = m_app->mainFrame();
        m_doc = m_app->document();
        if (shownSize.isEmpty())
            return;
        m_frame->resize(shownSize);
        m_frame->show();
        QApplication::processEvents();
    }

    FakePrompter m_prompter;
    std::unique_ptr<CPelorinApp> m_app;
    CMainFrame* m_frame = nullptr;
    CPelorinDoc* m_doc = nullptr;
};
