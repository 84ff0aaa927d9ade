// The client's report.pdf of velquin-report, read back as a client's tools read it.

#include "tool_process.h"
#include "truth_survey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString tool()
{
    return QStringLiteral(TEST_BIN_DIR "/velquin-report");
}

QByteArray output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// Rows of a CSV file as name -> value maps.
std::vector<std::map<QString, QString>> readCsv(const QString& path)
{
    QFile file(path);
    std::vector<std::map<QString, QString>> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList names = lines.value(0).split(QLatin1Char(','));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(QLatin1Char(','));
        std::map<QString, QString> row;
        for (int c = 0; c < names.size(); ++c)
            row[names.at(c)] = cells.value(c);
        rows.push_back(row);
    }
    return rows;
}

// The number after label on the text's summary line (the first of two with "a / b").
double figure(const QString& text, const QString& label, int which = 0)
{
    const QRegularExpression re(QRegularExpression::escape(label) +
                                QStringLiteral("\\s+(-?[0-9.]+)[^/\\n]*(?:/\\s*(-?[0-9.]+))?"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1 + which).toDouble() : std::nan("");
}

// Longer than any cell: shown whole, wrapped, in the survey header.
const QString kLocation = QStringLiteral("Longwater Road between the railway bridge and the junction with "
                                         "Mill Lane, Eastbury (north verge)");

class ReportPdfTest : public ::testing::Test {
protected:
    // One survey for every check: a 1 m pipe with 5 cm of sediment, a 6 cm dent at
    // 2 o'clock and debris, twelve sections 0.6 m long.
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        truth::Pipe pipe;
        pipe.fill = 0.05;
        pipe.dents.push_back({0.06, 2, 40});
        pipe.debrisShare = 0.05;
        truth::Plan plan;
        plan.turns = 12;
        const QString input = dir->filePath(QStringLiteral("run.vqk"));
        QString error;
        ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
        out = dir->filePath(QStringLiteral("report"));
        result = new ProcessResult(runTool(tool(),
                                           {input,
                                            out,
                                            QStringLiteral("--asset"),
                                            QStringLiteral("MH 7 to MH 8"),
                                            QStringLiteral("--run"),
                                            QStringLiteral("R-2026-14"),
                                            QStringLiteral("--direction"),
                                            QStringLiteral("upstream"),
                                            QStringLiteral("--fill-limit"),
                                            QStringLiteral("0.04"),
                                            QStringLiteral("--section-every"),
                                            QStringLiteral("2"),
                                            QStringLiteral("--client"),
                                            QStringLiteral("Northwater Utilities"),
                                            QStringLiteral("--contractor"),
                                            QStringLiteral("Pipe Surveys Ltd"),
                                            QStringLiteral("--operator"),
                                            QStringLiteral("J. Field"),
                                            QStringLiteral("--start-node"),
                                            QStringLiteral("MH7"),
                                            QStringLiteral("--finish-node"),
                                            QStringLiteral("MH8"),
                                            QStringLiteral("--location"),
                                            kLocation,
                                            QStringLiteral("--material"),
                                            QStringLiteral("vitrified clay"),
                                            QStringLiteral("--year-built"),
                                            QStringLiteral("1962"),
                                            QStringLiteral("--note"),
                                            QStringLiteral("water 10 % of height, slow flow")},
                                           dir->filePath(QStringLiteral("none.INI")), 120000));
    }
    static void TearDownTestSuite()
    {
        delete result;
        delete dir;
    }
    void SetUp() override
    {
        for (const char* program : {"pdftotext", "pdfinfo", "pdftoppm"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " (poppler-utils) is not installed";
        ASSERT_EQ(result->exitCode, 0) << result->err.constData();
    }
    static QString pdf() { return QDir(out).filePath(QStringLiteral("report.pdf")); }
    // The text of the PDF (or of one page), ligatures spelt out.
    static QString text(int page = 0)
    {
        QStringList args{QStringLiteral("-layout")};
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                 << QString::number(page);
        QString t =
            QString::fromUtf8(output(QStringLiteral("pdftotext"), args << pdf() << QStringLiteral("-")));
        return t.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    }

    static QTemporaryDir* dir;
    static QString out;
    static ProcessResult* result;
};

QTemporaryDir* ReportPdfTest::dir = nullptr;
QString ReportPdfTest::out;
ProcessResult* ReportPdfTest::result = nullptr;

TEST_F(ReportPdfTest, PagesAndTheirFrame)
{
    EXPECT_TRUE(QFile::exists(QDir(out).filePath(QStringLiteral("deviation-map.png"))));
    EXPECT_FALSE(QImage(QDir(out).filePath(QStringLiteral("deviation-map.png"))).isNull());
    // Cover, method, along the run, map, one page of observations, and the cross-sections
    // six to a page: the 2 m marks give sections 1, 5, 8 and 11, and the worst of the dent
    // and of the sediment add at most two: one page.
    const QByteArray info = output(QStringLiteral("pdfinfo"), {pdf()});
    EXPECT_TRUE(info.contains("Pages:           6")) << info.constData();
    const QString all = text();
    for (int page = 1; page <= 6; ++page)
        EXPECT_TRUE(all.contains(QStringLiteral("page %1 of 6").arg(page))) << page;
    EXPECT_EQ(all.count(QStringLiteral("Asset MH 7 to MH 8")), 7); // every header and the cover's title
    EXPECT_TRUE(all.contains(QStringLiteral("R-2026-14")));
    EXPECT_TRUE(all.contains(QStringLiteral("upstream")));
    EXPECT_EQ(all.count(QStringLiteral("velquin-report ")), 6);
    for (int n : {1, 5, 8, 11})
        EXPECT_TRUE(text(6).contains(QStringLiteral("Section %1 at").arg(n))) << n;
}

TEST_F(ReportPdfTest, CoverSaysWhoWhereAndWithWhat)
{
    const QString cover = text(1);
    // A row's words in order; a wrapped cell's lines sit between the other column's, so its
    // words may be apart.
    const auto has = [&cover](QString row, bool wrapped = false) {
        row = QRegularExpression::escape(row).replace(
            QStringLiteral("\\ "), wrapped ? QStringLiteral(".*") : QStringLiteral("\\s*"));
        return QRegularExpression(row, QRegularExpression::DotMatchesEverythingOption)
            .match(cover)
            .hasMatch();
    };
    const QStringList rows = {
        QStringLiteral("Client Northwater Utilities"),
        QStringLiteral("Contractor Pipe Surveys Ltd"),
        QStringLiteral("Operator J. Field"),
        QStringLiteral("MH7 to MH8"),
        QStringLiteral("Pipe material vitrified clay"),
        QStringLiteral("Year built 1962"),
        QStringLiteral("Note water 10 % of height, slow flow"),
        QStringLiteral("Range 2 m"),
        QStringLiteral("Gain 6 dB"),
        QStringLiteral("Pulse length 10 µs"),
        QStringLiteral("Speed of sound 1500 m/s"),
        QStringLiteral("Changes during the run none"),
        QStringLiteral("Sonar frequency 2.25 MHz"),
    };
    for (const QString& row : rows)
        EXPECT_TRUE(has(row)) << row.toStdString() << "\n" << cover.toStdString();
    // Not given: the default reference of the chainage. The long location is shown whole.
    EXPECT_TRUE(
        has(QStringLiteral("external distance of the orientation sensor, 0 at the start node"), true));
    EXPECT_TRUE(has(kLocation, true)) << cover.toStdString();
    EXPECT_FALSE(cover.contains(QChar(0x2026))) << "nothing on the cover is cut";
}

TEST_F(ReportPdfTest, SummaryEqualsTheCsv)
{
    const auto sections = readCsv(QDir(out).filePath(QStringLiteral("sections.csv")));
    ASSERT_EQ(sections.size(), 12u);
    double maxOv = -1e9, sumOv = 0, maxDef = -1e9, sumDef = 0, maxFill = 0, maxLoss = 0, volume = 0;
    for (const auto& row : sections) {
        maxOv = std::max(maxOv, row.at(QStringLiteral("ovality_pct")).toDouble());
        sumOv += row.at(QStringLiteral("ovality_pct")).toDouble();
        maxDef = std::max(maxDef, row.at(QStringLiteral("deflection_pct")).toDouble());
        sumDef += row.at(QStringLiteral("deflection_pct")).toDouble();
        maxFill = std::max(maxFill, row.at(QStringLiteral("fill_depth_m")).toDouble());
        maxLoss = std::max(maxLoss, row.at(QStringLiteral("capacity_loss_pct")).toDouble());
        volume += row.at(QStringLiteral("sediment_volume_m3")).toDouble();
    }
    const QString cover = text(1);
    // Maxima to the CSV's own decimals; means and the sum to their rounding.
    EXPECT_DOUBLE_EQ(figure(cover, QStringLiteral("Ovality, max / mean")), maxOv) << cover.toStdString();
    EXPECT_NEAR(figure(cover, QStringLiteral("Ovality, max / mean"), 1), sumOv / 12, 0.006);
    EXPECT_DOUBLE_EQ(figure(cover, QStringLiteral("Deflection, max / mean")), maxDef);
    EXPECT_NEAR(figure(cover, QStringLiteral("Deflection, max / mean"), 1), sumDef / 12, 0.006);
    EXPECT_NEAR(figure(cover, QStringLiteral("Fill depth, max")), maxFill, 0.0005);
    EXPECT_DOUBLE_EQ(figure(cover, QStringLiteral("Capacity loss, max")), maxLoss);
    EXPECT_NEAR(figure(cover, QStringLiteral("Sediment volume, total")), volume, 0.0005 + 12 * 0.00005);
    EXPECT_GT(volume, 0.1);
    EXPECT_DOUBLE_EQ(figure(cover, QStringLiteral("Cross-sections")), 12);
    // The survey's first and last record, read from the file's two ends.
    const QRegularExpression stamp(
        QStringLiteral("(First|Last) record\\s+(\\d\\d-[A-Z]{3}-\\d{4} [0-9:.]{12})"));
    QStringList stamps;
    for (auto it = stamp.globalMatch(cover); it.hasNext();)
        stamps << it.next().captured(2);
    ASSERT_EQ(stamps.size(), 2) << cover.toStdString();
    EXPECT_EQ(stamps.at(0).left(11), sections.front().at(QStringLiteral("date")));
    // Section 1 begins with the first record or after it.
    EXPECT_LE(stamps.at(0).mid(12), sections.front().at(QStringLiteral("time")));
    EXPECT_GT(stamps.at(1).mid(12), sections.back().at(QStringLiteral("time")));

    const auto observations = readCsv(QDir(out).filePath(QStringLiteral("observations.csv")));
    std::map<QString, int> byType;
    for (const auto& row : observations)
        ++byType[row.at(QStringLiteral("type"))];
    EXPECT_GE(byType[QStringLiteral("deformation_in")], 1);
    EXPECT_GE(byType[QStringLiteral("sediment")], 1);
    EXPECT_EQ(figure(cover, QStringLiteral("Observations: dents")), byType[QStringLiteral("deformation_in")]);
    EXPECT_EQ(figure(cover, QStringLiteral("Observations: bulges")),
              byType[QStringLiteral("deformation_out")]);
    EXPECT_EQ(figure(cover, QStringLiteral("Observations: sediment")), byType[QStringLiteral("sediment")]);
    EXPECT_EQ(figure(cover, QStringLiteral("Observations: coverage gaps")),
              byType[QStringLiteral("coverage_gap")]);
}

TEST_F(ReportPdfTest, EveryObservationIsListed)
{
    const auto observations = readCsv(QDir(out).filePath(QStringLiteral("observations.csv")));
    ASSERT_FALSE(observations.empty());
    const QStringList lines = text(5).split(QLatin1Char('\n'));
    for (const auto& o : observations) {
        const QString number = o.at(QStringLiteral("observation"));
        const auto line = std::find_if(lines.begin(), lines.end(), [&number](const QString& l) {
            return l.trimmed().startsWith(number + QLatin1Char(' '));
        });
        ASSERT_NE(line, lines.end()) << number.toStdString();
        const QString from = QString::number(o.at(QStringLiteral("chainage_start_m")).toDouble(), 'f', 2);
        const QString to = QString::number(o.at(QStringLiteral("chainage_end_m")).toDouble(), 'f', 2);
        EXPECT_TRUE(line->contains(from + QStringLiteral(" – ") + to + QStringLiteral(" m")))
            << line->toStdString();
        EXPECT_TRUE(line->contains(o.at(QStringLiteral("first_section")) + QStringLiteral(" – ") +
                                   o.at(QStringLiteral("last_section"))))
            << line->toStdString();
        const QString code = o.at(QStringLiteral("code")) + QLatin1Char(' ') +
                             o.at(QStringLiteral("quantification")) + QStringLiteral(" %");
        EXPECT_FALSE(o.at(QStringLiteral("code")).isEmpty());
        EXPECT_TRUE(line->contains(code)) << line->toStdString();
        const QString depth = QString::number(o.at(QStringLiteral("max_depth_mm")).toDouble(), 'f', 0);
        EXPECT_TRUE(line->contains(depth + QStringLiteral(" mm"))) << line->toStdString();
    }
}

TEST_F(ReportPdfTest, ChartsAlongTheRunShareOneChainageAxis)
{
    // The lines start at the first section, which is where the chainage axis starts: in every
    // panel the line's first column is within a line's width or two of the first column of the
    // axis and grid lines, and the panels' axes start in one column. A line drawn away from its
    // axes starts tens of columns off.
    const QImage page(QDir(out).filePath(QStringLiteral("profile.png")));
    ASSERT_FALSE(page.isNull());
    const auto near = [](const QColor& c, const QColor& colour) {
        return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                   std::abs(c.blue() - colour.blue()) <
               30;
    };
    // Rows in hundredths of the page: the second panel, then the third. Columns left of the
    // legend, whose swatches share the lines' colours.
    const auto firstColumns = [&](const QColor& colour, int fromRow, int toRow) {
        int line = page.width(), axis = page.width();
        for (int y = page.height() * fromRow / 100; y < page.height() * toRow / 100; ++y) {
            int runStart = -1;
            for (int x = 0; x <= page.width() * 3 / 4; ++x) {
                const QColor c = x < page.width() * 3 / 4 ? page.pixelColor(x, y) : QColor(Qt::white);
                if (near(c, colour))
                    line = std::min(line, x);
                // An axis or grid line: a long row of neutral grey.
                const bool grey = std::abs(c.red() - c.green()) < 4 && std::abs(c.green() - c.blue()) < 4 &&
                                  c.red() > 150 && c.red() < 240;
                if (grey && runStart < 0)
                    runStart = x;
                if (!grey) {
                    if (runStart >= 0 && x - runStart > page.width() / 3)
                        axis = std::min(axis, runStart);
                    runStart = -1;
                }
            }
        }
        return std::make_pair(line, axis);
    };
    const auto ovality = firstColumns(QColor(120, 0, 160), 30, 50);
    const auto fill = firstColumns(QColor(140, 90, 20), 53, 73);
    ASSERT_LT(ovality.first, page.width());
    ASSERT_LT(fill.first, page.width());
    EXPECT_NEAR(ovality.first, ovality.second, 10) << "ovality line against its axis";
    EXPECT_NEAR(fill.first, fill.second, 10) << "fill line against its axis";
    EXPECT_NEAR(ovality.second, fill.second, 3) << "the two panels' axes";
}

TEST_F(ReportPdfTest, CrossSectionsAreToScale)
{
    // The nominal 1 m circle of the first drawn section, measured on the page as a raster:
    // its green outline is as wide as it is high (150 dpi, so the smaller squares of six to a
    // page still give more than 150 pixels).
    const QString prefix = dir->filePath(QStringLiteral("page"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                       QStringLiteral("-f"), QStringLiteral("6"), QStringLiteral("-l"), QStringLiteral("6"),
                       pdf(), prefix});
    const QImage page(prefix + QStringLiteral("-6.png"));
    ASSERT_FALSE(page.isNull());
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    // The first of three columns in the first of two rows, below the legend row.
    for (int y = page.height() * 16 / 100; y < page.height() * 52 / 100; ++y)
        for (int x = 0; x < page.width() / 3; ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.green() > 100 && c.red() < 90 && c.blue() < 90) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GT(right, left);
    const double width = right - left + 1, height = bottom - top + 1;
    EXPECT_GT(width, 150); // big enough that a pixel is less than 1 %
    EXPECT_NEAR(width / height, 1.0, 0.01) << width << " x " << height;
}

TEST(ReportPdfOfALongRun, KeepsToItsPageBudgetWithLongNames)
{
    for (const char* program : {"pdftotext", "pdfinfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " (poppler-utils) is not installed";
    // 2,500 sections over 2,000 m (coarse steps keep the file small), sediment all along and a
    // dented stretch; every name 100 characters or more.
    QTemporaryDir dir;
    truth::Pipe pipe;
    pipe.fill = 0.04;
    pipe.dents.push_back({0.05, 3, 40});
    pipe.dentsFrom = 700;
    pipe.dentsTo = 720;
    truth::Plan plan;
    plan.turns = 2500;
    plan.stepDeg = 2.4;
    plan.chainageStart = 0;
    plan.chainageStep = 0.8 / 150;
    const QString input = dir.filePath(QStringLiteral("long.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
    const QString name = QStringLiteral("Trunk sewer under the bypass, ") + QString(80, QLatin1Char('x'));
    QStringList args{input, dir.filePath(QStringLiteral("report")), QStringLiteral("--direction"),
                     QStringLiteral("downstream")};
    for (const char* option :
         {"asset", "run", "client", "contractor", "operator", "start-node", "finish-node", "location",
          "material", "year-built", "chainage-reference", "note"})
        args << QStringLiteral("--") + QLatin1String(option)
             << QLatin1String(option) + QLatin1Char(' ') + name;
    const ProcessResult r = runTool(tool(), args, dir.filePath(QStringLiteral("none.INI")), 300000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    ASSERT_TRUE(r.out.startsWith("2500 sections")) << r.out.constData();
    const QString pdf = dir.filePath(QStringLiteral("report/report.pdf"));
    const QByteArray info = output(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(info));
    ASSERT_TRUE(pages.hasMatch()) << info.constData();
    EXPECT_LE(pages.captured(1).toInt(), 30) << info.constData();
    EXPECT_LE(QFileInfo(pdf).size(), 5 * 1000 * 1000);
    // Every page header keeps the direction and the title beside the shortened names.
    const int count = pages.captured(1).toInt();
    const QString text = QString::fromUtf8(
        output(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    const QRegularExpression head(
        QStringLiteral("Asset asset Trunk sewer[^\\n]*…[^\\n]*downstream\\s+Pipe condition survey"));
    int heads = 0;
    for (auto it = head.globalMatch(text); it.hasNext(); it.next())
        ++heads;
    EXPECT_EQ(heads, count);
}

TEST(ReportPdfWithoutChainage, EveryTenthSectionIsDrawn)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The simulator's survey without orientation sentences: 50 sections and no chainage.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("plain.vqk"));
    const QString ini = dir.filePath(QStringLiteral("none.INI"));
    ASSERT_EQ(runTool(simulatorProgram(),
                      {QStringLiteral("--write-vqk"), input, QStringLiteral("--records"),
                       QStringLiteral("20000"), QStringLiteral("--fill"), QStringLiteral("0.12")},
                      ini, 60000)
                  .exitCode,
              0);
    const QString out = dir.filePath(QStringLiteral("report"));
    const ProcessResult r = runTool(tool(), {input, out}, ini, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    ASSERT_TRUE(r.out.startsWith("50 sections")) << r.out.constData();
    const QString pdf = QDir(out).filePath(QStringLiteral("report.pdf"));
    const QString text = QString::fromUtf8(output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
    // Sections 1, 11, 21, 31 and 41 (the sediment's worst among them or beside them): one page
    // of six, after the cover, method, charts, map and one page of observations.
    for (int n : {1, 11, 21, 31, 41})
        EXPECT_TRUE(text.contains(QStringLiteral("Section %1 at record").arg(n))) << n;
    EXPECT_TRUE(text.contains(QStringLiteral("page 6 of 6")));
    EXPECT_FALSE(text.contains(QStringLiteral("page 7 of")));
    EXPECT_TRUE(text.contains(QStringLiteral("(no chainage)")));
}

} // namespace

int main(int argc, char** argv)
{
    // The tool must draw its charts without a screen and without being told how.
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
