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
        app = std::make_unique<CPelorinApp>(&prompter);
        ASSERT_TRUE(app->initInstance({}, false));
        frame = app->mainFrame();
        doc = app->document();
        if (shownSize.isEmpty())
            return;
        frame->resize(shownSize);
        frame->show();
        QApplication::processEvents();
    }

    FakePrompter prompter;
    std::unique_ptr<CPelorinApp> app;
    CMainFrame* frame = nullptr;
    CPelorinDoc* doc = nullptr;
};
