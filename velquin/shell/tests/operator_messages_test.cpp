#include "fake_prompter.h"
#include "running_app.h"
#include "test_environment.h"

#include "display/log_category.h"
#include "runtime/live/log_category.h"
#include "runtime/live/sonar_link.h"
#include "runtime/ports/log_category.h"
#include "runtime/ports/serial_ports.h"
#include "shell/command_ids.h"
#include "shell/log_category.h"
#include "shell/main_frame.h"
#include "shell/pelorin_app.h"
#include "shell/pelorin_doc.h"
#include "shell/small_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

QString g_folder;

const QString kNotAvailable5 =
    QStringLiteral("COM5 is not available. \nPlease choose another COM Port for Sonar data input!   ");

QString setupFailed(int port)
{
    return QStringLiteral("'OpenCommPort ()': 'SetCommState ()' for %1 failed! \nPlease check its settings.")
        .arg(port);
}

class OperatorMessages : public RunningAppTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startApp());
        m_prompter.messages.clear();
    }
    void TearDown() override { m_app.reset(); }
};

// A file the operator asked for that cannot be created: the document's failure, then which
// file failed, each once.
struct UncreatableCase {
    const char* name;
    int command;
    void (*answer)(FakePrompter&); // names a file that cannot be created
    const char* text;
    const char* detail; // after the text: the file under the test folder and the reason
};

void PrintTo(const UncreatableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UncreatableFiles : public OperatorMessages, public testing::WithParamInterface<UncreatableCase> {};

TEST_P(UncreatableFiles, ReportedOnce)
{
    const UncreatableCase& c = GetParam();
    c.answer(m_prompter);
    m_frame->runCommand(c.command);
    EXPECT_FALSE(m_doc->recording());
    EXPECT_EQ(m_prompter.messages, (QStringList{QStringLiteral("Failed to open document."),
                                                QString::fromLatin1(c.text) + QLatin1Char('\n') + g_folder +
                                                    QLatin1String(c.detail)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UncreatableFiles,
    testing::Values(
        UncreatableCase{"record", cmd::RecordStartStop,
                        [](FakePrompter& p) {
                            p.saveAnswers.push_back(g_folder + QStringLiteral("/no-such-folder/x.vqk"));
                        },
                        "Error Opening File!", "/no-such-folder/x.vqk:\nNo such file or directory"},
        // A folder already holds the XYZ file's name.
        UncreatableCase{"xyz", cmd::ConvertToXyz,
                        [](FakePrompter& p) {
                            QDir(g_folder).mkpath(QStringLiteral("blocked.xyz"));
                            p.openAnswers.push_back(
                                writeSurveyFile(g_folder, 20, {}, QStringLiteral("blocked.vqk")));
                        },
                        "Error Creating XYZ File!", "/blocked.xyz:\nit is a folder, not a regular file"}),
    [](const testing::TestParamInfo<UncreatableCase>& info) { return std::string(info.param.name); });

// A serial port that did not open, for the sonar and the orientation port alike: what the
// operator reads after the COM Port Setup dialog, and after the full connect that reopens the
// orientation port.
struct PortFailureCase {
    const char* name;
    CommPortFailure failure;
    QStringList afterDialog;
    QStringList afterConnect;
};

void PrintTo(const PortFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortFailures : public OperatorMessages, public testing::WithParamInterface<PortFailureCase> {};

TEST_P(PortFailures, EachTextShowsOnceInOrder)
{
    const PortFailureCase& c = GetParam();
    m_doc->link()->setCommPortOpener([&c](int, int) {
        CommPortResult result;
        result.failure = c.failure;
        result.reason = QStringLiteral("the system's reason, never shown");
        return result;
    });
    m_doc->settings().sonarComPort = 1;
    m_doc->settings().prdComPort = 3;
    m_prompter.modal = [](QDialog& dialog) {
        auto* ports = qobject_cast<CComPortDlg*>(&dialog);
        if (!ports)
            return false;
        ports->selectSonarEntry(QStringLiteral("COM5"));
        ports->enableBox()->setChecked(true);
        return true;
    };
    m_frame->runCommand(cmd::ComPortSetup);
    EXPECT_EQ(m_prompter.messages, c.afterDialog);

    // Full connect reloads the settings file and reopens the orientation port.
    // (Opening the playback dialog saves the settings; cancel it.)
    m_frame->runCommand(cmd::OpenPlayback);
    m_prompter.messages.clear();
    m_frame->runCommand(cmd::ConnectSonarHead);
    EXPECT_EQ(m_prompter.messages, c.afterConnect);
    m_doc->settings().enablePrdInput = 0; // the next test starts from a clean settings file
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortFailures,
    testing::Values(
        // Refused settings are told for each port, the sonar port's verdict after its own text.
        PortFailureCase{"settings_refused",
                        CommPortFailure::SettingsRefused,
                        {setupFailed(5), kNotAvailable5, setupFailed(3)},
                        {setupFailed(3)}},
        // A device that is missing or will not open: only the sonar port's verdict.
        PortFailureCase{"open_failed", CommPortFailure::OpenFailed, {kNotAvailable5}, {}},
        PortFailureCase{"no_device", CommPortFailure::NoDevice, {kNotAvailable5}, {}}),
    [](const testing::TestParamInfo<PortFailureCase>& info) { return std::string(info.param.name); });

TEST(CommandLineReplace, PromptNamesTheFullPathOfTheNameTyped)
{
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(g_folder));
    const QString full = QDir::current().absoluteFilePath(QStringLiteral("given.vqk"));
    {
        QFile existing(QStringLiteral("given.vqk"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    FakePrompter prompter;
    prompter.yesNoAnswers.push_back(false);
    {
        CPelorinApp app(&prompter);
        ASSERT_TRUE(app.initInstance({QStringLiteral("given.dat")}, false));
        EXPECT_FALSE(app.document()->recording());
    }
    QDir::setCurrent(saved);
    EXPECT_EQ(prompter.questions,
              QStringList{full + QStringLiteral(" already exists !\nDo you want to replace it?   ")});
}

TEST(DiagnosticLog, QuietBelowWarningsUntilTheRulesSwitchItOn)
{
    const QLoggingCategory* categories[] = {&lcShell(), &lcLinkIo(), &lcDocumentIo(), &lcDisplay(),
                                            &lcView()};
    for (const QLoggingCategory* c : categories) {
        EXPECT_FALSE(c->isDebugEnabled()) << c->categoryName();
        EXPECT_FALSE(c->isInfoEnabled()) << c->categoryName();
        EXPECT_TRUE(c->isWarningEnabled()) << c->categoryName();
    }
    // QT_LOGGING_RULES feeds the same rules.
    QLoggingCategory::setFilterRules(QStringLiteral("velquin.*.info=true"));
    for (const QLoggingCategory* c : categories)
        EXPECT_TRUE(c->isInfoEnabled()) << c->categoryName();
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(lcShell().isInfoEnabled());
}

} // namespace

int main(int argc, char** argv)
{
    // The categories' defaults are under test; rules from the caller's shell would hide them.
    qunsetenv("QT_LOGGING_RULES");
    return runShellTests(argc, argv, &g_folder);
}
