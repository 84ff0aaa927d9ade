// The velquin-report tool as a user runs it.

#include "report/pipe_report.h"
#include "tool_process.h"
#include "truth_survey.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

// Every tool run in these tests goes through here, so each one gets the same 120000 limit; the INI
// path is handed on to runTool unchanged.
ProcessResult run(const QString& program, const QStringList& args, const QString& ini = QString())
{
    return runTool(program, args, ini, 120000);
}

QString tool()
{
    return QStringLiteral(TEST_BIN_DIR "/velquin-report");
}

// Each test gets its own fresh temporary folder, removed with the fixture, so inputs and report
// folders never carry over from one test to the next.
class ReportTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;

    // A folder that could not be made stops the test before any path under it is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
};

// Runs the tool end to end on a known pipe and checks all of its outputs: both CSVs cell by cell,
// the PLY cloud as a reader would parse it, and the two chart images.
TEST_F(ReportTest, ToolWritesItsOutputs)
{
    // Three turns of a 1 m pipe with 5 cm of sediment and a 6 cm dent at 2 o'clock,
    // then a third of a turn more.
    truth::Pipe pipe;
    pipe.fill = 0.05;
    pipe.dents.push_back({0.06, 2, 40});
    truth::Plan plan;
    plan.turns = 3;
    plan.startDeg = 90;
    const QString input = m_dir.filePath(QStringLiteral("run.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
    {
        // The tail continues the first survey: its chainage starts where the three turns stop, so
        // the joined file reads as one run.
        truth::Plan more = plan;
        more.turns = 1;
        more.chainageStart = plan.chainageStart + plan.chainageStep * truth::recordCount(plan);
        more.startDeg = plan.startDeg;
        const QString tail = m_dir.filePath(QStringLiteral("tail.vqk"));
        ASSERT_TRUE(truth::writeSurvey(tail, pipe, more, &error));
        QFile from(tail), to(input);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::Append));
        // Only the first 200 records of 512 bytes are appended, so the file ends part way into a
        // fourth turn and gives the trailing partial section checked below.
        to.write(from.read(200 * 512));
    }
    const QString out = m_dir.filePath(QStringLiteral("report"));
    // The 0.04 fill limit is under the 5 cm of sediment, so every section is flagged for fill; 10
    // % ovality is the only other limit given.
    const ProcessResult r = run(tool(),
                                {input, out, QStringLiteral("--fill-limit"), QStringLiteral("0.04"),
                                 QStringLiteral("--ovality-limit"), QStringLiteral("10")},
                                m_dir.filePath(QStringLiteral("none.INI")));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("3 sections, worst ovality ")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("3 flagged, 2 observations")) << r.out.constData();
    // The two records of the empty profile history and the third of a turn are no sections.
    EXPECT_TRUE(r.err.contains("leading partial section dropped: records 1-2")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("trailing partial section dropped: records 1803-2000, 119 degrees"))
        << r.err.constData();

    QFile csv(QDir(out).filePath(QStringLiteral("sections.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    ASSERT_EQ(rows.size(), 5); // header, three sections, the empty part after the last line end
    EXPECT_EQ(rows.at(0), QByteArray(kSectionsCsvHeader));
    EXPECT_TRUE(rows.at(0).endsWith(
        ",flags,capacity_loss_pct,sediment_area_m2,sediment_volume_m3,max_deformation_mm,deformation_clock,"
        "wall_seen_deg,note"));
    const QList<QByteArray> second = rows.at(2).split(',');
    ASSERT_EQ(second.size(), 27);
    EXPECT_EQ(second.at(0), "2");
    // With records 1 and 2 dropped, section 1 is records 3 to 602, so section 2 starts at record
    // 603: 600 records a section.
    EXPECT_EQ(second.at(1), "603");
    EXPECT_EQ(second.at(3), "15-JAN-2026");
    EXPECT_NEAR(second.at(5).toDouble(), 10.0 + 0.001 * 602, 1e-3); // chainage of record 603
    EXPECT_EQ(second.at(7), "360.0");
    EXPECT_EQ(second.at(19), "fill deformation deflection"); // a 6 cm dent: 6 % deflection
    EXPECT_NEAR(second.at(18).toDouble(), 0.05, 0.005);      // fill depth
    // Sediment volume: its area over the section's 0.599 m of chainage.
    EXPECT_NEAR(second.at(22).toDouble(), second.at(21).toDouble() * 0.599, 1e-4);
    EXPECT_NEAR(second.at(23).toDouble(), 60, 5);  // mm
    EXPECT_NEAR(second.at(24).toDouble(), 2, 0.5); // o'clock
    // The wall under the sediment is not seen; a measured section has no note.
    EXPECT_GT(second.at(25).toDouble(), 250);
    EXPECT_LT(second.at(25).toDouble(), 345);
    EXPECT_EQ(second.at(26), "");

    QFile observations(QDir(out).filePath(QStringLiteral("observations.csv")));
    ASSERT_TRUE(observations.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = observations.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0),
              "observation,type,first_section,last_section,chainage_start_m,chainage_end_m,clock_from,"
              "clock_to,max_depth_mm,arc_deg,area_m2,deepest_chainage_m,deepest_clock,code,quantification,"
              "quantification_unit");
    QStringList types;
    for (int i = 1; i <= 2; ++i) {
        const QList<QByteArray> o = lines.at(i).split(',');
        ASSERT_EQ(o.size(), 16);
        // Coded: the 6 cm dent is 6 % of the 1 m diameter; 5 cm of sediment takes a circular
        // segment of 0.0148 m², 1.88 % of the pipe.
        const bool sediment = o.at(1) == "sediment";
        EXPECT_EQ(o.at(13), sediment ? "BBC" : "BAA");
        EXPECT_NEAR(o.at(14).toDouble(), sediment ? 1.88 : 6.0, 0.3) << o.at(1).constData();
        EXPECT_EQ(o.at(15), "%");
        types << QString::fromLatin1(o.at(1));
        // The deepest point: a section's chainage within the observation, at the dent or the invert.
        EXPECT_GE(o.at(11).toDouble(), o.at(4).toDouble());
        EXPECT_LE(o.at(11).toDouble(), o.at(5).toDouble());
        EXPECT_NEAR(o.at(12).toDouble(), o.at(1) == "sediment" ? 6.0 : 2.0, 0.3) << o.at(1).constData();
        // Both observations run the whole survey: they start at record 3 (chainage 10.002) and end
        // at record 1802, the last of section 3 (10 + 0.001 × 1801).
        EXPECT_EQ(o.at(2), "1");
        EXPECT_EQ(o.at(3), "3");
        EXPECT_NEAR(o.at(4).toDouble(), 10.002, 1e-3);
        EXPECT_NEAR(o.at(5).toDouble(), 10.0 + 0.001 * 1801, 1e-3);
    }
    types.sort();
    EXPECT_EQ(types, (QStringList{QStringLiteral("deformation_in"), QStringLiteral("sediment")}));

    QFile ply(QDir(out).filePath(QStringLiteral("points.ply")));
    ASSERT_TRUE(ply.open(QIODevice::ReadOnly));
    const QList<QByteArray> cloud = ply.readAll().split('\n');
    // The header read as a PLY reader does: one vertex element and its properties in order.
    int vertices = 0, header = 0;
    QList<QByteArray> properties;
    // Reads line by line only until end_header is seen; header then holds the index of the first
    // vertex line.
    for (int i = 0; i < cloud.size() && header == 0; ++i) {
        const QList<QByteArray> words = cloud.at(i).split(' ');
        if (words.at(0) == "element") {
            ASSERT_EQ(words.size(), 3);
            EXPECT_EQ(words.at(1), "vertex");
            vertices = words.at(2).toInt();
        } else if (words.at(0) == "property") {
            ASSERT_EQ(words.size(), 3) << cloud.at(i).constData();
            properties << words.at(1) + ' ' + words.at(2);
        } else if (words.at(0) == "end_header") {
            header = i + 1;
        } else {
            // Any other header line must be "ply" on the first line, or a comment or the ASCII
            // format line.
            EXPECT_TRUE(i == 0 ? cloud.at(i) == "ply"
                               : words.at(0) == "comment" || cloud.at(i) == "format ascii 1.0")
                << cloud.at(i).constData();
        }
    }
    EXPECT_EQ(properties,
              (QList<QByteArray>{"float x", "float y", "float z", "int scalar_section", "int scalar_class"}));
    // One vertex for each of the 600 records in each of the three kept sections.
    EXPECT_EQ(vertices, 3 * 600);
    ASSERT_EQ(cloud.size() - 1 - header, vertices); // the last split part is empty
    // Counts per class 0 to 3; the range is asserted before indexing, so a stray class cannot
    // index past the array.
    int classes[4] = {};
    for (int i = header; i < cloud.size() - 1; ++i) {
        const QList<QByteArray> v = cloud.at(i).split(' ');
        ASSERT_EQ(v.size(), 5) << i;
        const int c = v.at(4).toInt();
        ASSERT_TRUE(c >= 0 && c <= 3) << i;
        ++classes[c];
    }
    EXPECT_GT(classes[0], 1000);   // wall
    EXPECT_GT(classes[1], 3 * 30); // the dent, about 25 degrees of it in each turn
    EXPECT_GT(classes[2], 3 * 50); // the sediment surface

    // Both charts must load as images and be wider than 700 pixels.
    for (const char* name : {"profile.png", "worst.png"}) {
        const QImage image(QDir(out).filePath(QLatin1String(name)));
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_GT(image.width(), 700) << name;
    }
}

// Two kinds of damage in one file: one record whose size field is broken in the middle, and a
// short fragment at the end. The tool must skip both, say where they were, and still report.
TEST_F(ReportTest, DamagedRecordsAreSkippedAndSaid)
{
    truth::Pipe pipe;
    truth::Plan plan;
    plan.turns = 2;
    const QString input = m_dir.filePath(QStringLiteral("damaged.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error));
    {
        QFile f(input);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Records are 512 bytes long, so record 101 starts at 100 × 512 = 51200, the first offset
        // in the expected message; its size field starts 4 bytes in.
        f.seek(100 * 512 + 4); // record 101: a record size no reader may follow
        f.write("\xff\xff", 2);
        f.seek(f.size());
        // Appended at the old end of the file: two turns of records, which puts it at byte 614400,
        // the second offset expected. The fragment starts like a record but has only 203 bytes.
        f.write(QByteArray("VQK") + QByteArray(200, '\0')); // a record cut short at the end
    }
    const QString out = m_dir.filePath(QStringLiteral("report"));
    const ProcessResult r = run(tool(), {input, out}, m_dir.filePath(QStringLiteral("none.INI")));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("2 damaged or truncated records skipped, at byte 51200, 614400"))
        << r.err.constData();
    // Losing one record from the middle still leaves both sections.
    EXPECT_TRUE(r.out.startsWith("2 sections")) << r.out.constData();
}

// Each input the tool cannot read must fail with exit code 1 and its own message, and must leave
// no sections.csv behind.
TEST_F(ReportTest, ToolRefusesFilesItCannotReport)
{
    const QString empty = m_dir.filePath(QStringLiteral("empty.vqk"));
    QFile(empty).open(QIODevice::WriteOnly);
    const QString zeros = m_dir.filePath(QStringLiteral("zeros.vqk"));
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, '\0'));
    }
    // A picture and random bytes under the sonar data file's name.
    const QString picture = m_dir.filePath(QStringLiteral("picture.vqk"));
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(picture, "PNG"));
    }
    const QString noise = m_dir.filePath(QStringLiteral("noise.vqk"));
    {
        QFile f(noise);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray bytes(20000, '\0');
        // A fixed seed and a linear congruential step, so the "random" file has the same bytes on
        // every run; each byte is the state's top 8 bits.
        quint32 x = 12345;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        f.write(bytes);
    }
    const QString text = m_dir.filePath(QStringLiteral("notes.txt"));
    QFile(text).open(QIODevice::WriteOnly);
    const QString unreadable = m_dir.filePath(QStringLiteral("locked.vqk"));
    {
        QFile f(unreadable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(600, 'V'));
    }
    // The owner may only write, so opening it for reading fails, except for root.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool root = ::geteuid() == 0; // root reads the file anyway: 600 bytes of "V" are no records

    struct Case {
        const char* what;
        QString input;
        const char* message;
    } cases[] = {
        {"missing", m_dir.filePath(QStringLiteral("missing.vqk")), "Error opening file !"},
        {"wrong type", text, "ERROR: Application can not recognize this file type!"},
        {"empty", empty, "File has no data!!!"},
        {"no record in it", zeros, "ERROR: Application can not recognize this file type!"},
        {"png inside", picture, "ERROR: Application can not recognize this file type!"},
        {"random bytes", noise, "ERROR: Application can not recognize this file type!"},
        {"unreadable", unreadable,
         root ? "ERROR: Application can not recognize this file type!" : "Error opening file !"},
    };
    for (const Case& c : cases) {
        // The report folder is named after the first word of the case ("out-missing", "out-wrong",
        // ...), and no two cases share a first word.
        const QString out = m_dir.filePath(
            QStringLiteral("out-%1").arg(QString::fromLatin1(c.what).section(QLatin1Char(' '), 0, 0)));
        const ProcessResult r = run(tool(), {c.input, out}, m_dir.filePath(QStringLiteral("none.INI")));
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_TRUE(r.err.contains(c.message)) << c.what << ": " << r.err.constData();
        EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("sections.csv")))) << c.what;
    }
}

// Surveys the tool cannot measure and sizes it refuses: an exit status and words that say
// why, never blank figures that look like a clean pipe.
TEST_F(ReportTest, ToolSaysWhatItCouldNotMeasure)
{
    QString error;
    const QString clean = m_dir.filePath(QStringLiteral("clean.vqk"));
    ASSERT_TRUE(truth::writeSurvey(clean, truth::Pipe(), truth::Plan(), &error));
    truth::Pipe deaf;
    // The pipe returns no echo from 0 to 12, so there is no wall to find anywhere in the survey.
    deaf.blindFrom = 0;
    deaf.blindTo = 12;
    const QString silent = m_dir.filePath(QStringLiteral("silent.vqk"));
    ASSERT_TRUE(truth::writeSurvey(silent, deaf, truth::Plan(), &error));
    truth::Plan single;
    single.sectorDeg = 90;
    single.turns = 0; // one record
    const QString one = m_dir.filePath(QStringLiteral("one.vqk"));
    ASSERT_TRUE(truth::writeSurvey(one, truth::Pipe(), single, &error));
    struct Case {
        const char* what;
        QString input;
        QStringList options;
        int exitCode;
        const char* err;  // in standard error
        const char* flag; // in every section's flags
        const char* note; // every section's note
    } cases[] = {
        {"millimetres by mistake",
         clean,
         {QStringLiteral("--nominal-diameter"), QStringLiteral("1000")},
         2,
         "--nominal-diameter 1000 is outside 0 to 12 m: did you mean 1 m?",
         "",
         ""},
        {"a width in millimetres",
         clean,
         {QStringLiteral("--shape"), QStringLiteral("oval"), QStringLiteral("--width"),
          QStringLiteral("1200"), QStringLiteral("--height"), QStringLiteral("1.1")},
         2,
         "did you mean 1.2 m?",
         "",
         ""},
        {"a size past any pipe",
         clean,
         {QStringLiteral("--width"), QStringLiteral("1e9")},
         2,
         "--width 1e9 is outside 0 to 12 m",
         "",
         ""},
        {"no echo at all", silent, {}, 1, "no pipe wall in this survey", "", ""},
        {"one record", one, {}, 1, "no whole cross-section in this survey", "", ""},
        {"nominal twice the pipe",
         clean,
         {QStringLiteral("--nominal-diameter"), QStringLiteral("2.0")},
         0,
         "warning: the pipe measures 1.000 m across (section 1) against the set 2.000 m",
         "deflection nominal_mismatch",
         ""},
        {"nominal a tenth of the pipe",
         clean,
         {QStringLiteral("--nominal-diameter"), QStringLiteral("0.1")},
         0,
         "",
         "",
         "no wall near the set pipe size (0.1 m): check the nominal diameter"},
        {"a deformation limit as a share",
         clean,
         {QStringLiteral("--deformation-limit"), QStringLiteral("2%")},
         0,
         "",
         "",
         ""},
    };
    // A counter gives each case its own report folder, so a refused run is never judged by an
    // earlier run's files.
    int index = 0;
    for (const Case& c : cases) {
        const QString out = m_dir.filePath(QStringLiteral("said-%1").arg(index++));
        const ProcessResult r =
            run(tool(), QStringList{c.input, out} + c.options, m_dir.filePath(QStringLiteral("none.INI")));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.err)) << c.what << ": " << r.err.constData();
        // A problem found for the survey must be reported once, not once per section.
        EXPECT_LE(r.err.count("warning:"), 1) << c.what << ": one warning for the survey";
        // A failed run must not leave a partial report; its CSV rows are not checked.
        if (c.exitCode != 0) {
            EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("sections.csv")))) << c.what;
            continue;
        }
        QFile csv(QDir(out).filePath(QStringLiteral("sections.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << c.what;
        // Trimming drops the final newline, so the split gives the header and the six sections
        // with no empty part after them.
        const QList<QByteArray> rows = csv.readAll().trimmed().split('\n');
        ASSERT_EQ(rows.size(), 7) << c.what; // the header and six sections
        for (int i = 1; i < rows.size(); ++i) {
            const QList<QByteArray> f = rows.at(i).split(',');
            ASSERT_EQ(f.size(), 27) << c.what;
            // The expected flag and note must be the same in every section, not just in one.
            EXPECT_EQ(f.at(19), c.flag) << c.what;
            EXPECT_EQ(f.at(26), c.note) << c.what;
            // Figures are blank exactly when a note says why.
            EXPECT_EQ(f.at(12).isEmpty(), *c.note != 0) << c.what;
        }
    }
}

// The cable pulled back twice over a dent: one observation with its chainage forward, and
// a warning at each turn back.
TEST_F(ReportTest, ChainageThatGoesBackJoinsOneDefect)
{
    truth::Pipe pipe;
    pipe.dents.push_back({0.05, 3, 40});
    pipe.dentsFrom = 12.4;
    pipe.dentsTo = 13.2;
    truth::Plan plan;
    plan.turns = 20;
    plan.waypoints = {10, 14, 12, 16};
    const QString input = m_dir.filePath(QStringLiteral("back.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
    PipeReportRequest request;
    request.input = input;
    request.outDir = m_dir.filePath(QStringLiteral("back"));
    request.settings = SonarSettings();
    const PipeReport report = runPipeReport(request);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    // One warning for each turn back: near 14 (the last chainage before it falls is 13.9...) and
    // near 12.
    ASSERT_EQ(report.warnings.size(), 2) << report.warnings.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(report.warnings.at(0).startsWith(QStringLiteral("chainage reverses at 13.9")))
        << report.warnings.at(0).toStdString();
    EXPECT_TRUE(report.warnings.at(1).startsWith(QStringLiteral("chainage reverses at 12.")))
        << report.warnings.at(1).toStdString();
    // Sections stay in survey order.
    for (std::size_t i = 1; i < report.sections.size(); ++i)
        EXPECT_GT(report.sections[i].firstRecord, report.sections[i - 1].firstRecord);
    // The three passes over the dent must merge into one observation.
    ASSERT_EQ(report.observations.size(), 1u);
    const Observation& o = report.observations.front();
    EXPECT_EQ(o.type, Observation::Type::DeformationIn);
    ASSERT_TRUE(o.chainageStart && o.chainageEnd && o.deepestChainage);
    EXPECT_LT(*o.chainageStart, *o.chainageEnd);
    EXPECT_NEAR(*o.chainageStart, 12.4, 0.6);
    EXPECT_NEAR(*o.chainageEnd, 13.2, 0.6);
    EXPECT_NEAR(o.maxDepthMm.value_or(0), 50, 5);
}

// Ovality is judged against the nominal horse shoe itself. A pipe built to 1.2 × 1.1 must read
// about 0, and one only 1.0 high must read its squash, not the shape's own departure from a
// circle.
TEST_F(ReportTest, OvalityIsTheChangeFromTheNominalShapesOwn)
{
    // A horse shoe as built reads 0; one built 10 cm lower reads its squash (about 2.9 %),
    // flagged over a 2.5 % limit.
    struct Case {
        double height, ovalityFrom, ovalityTo;
        bool flagged;
    };
    // Both cases write the same input and output names, so the second run overwrites the first
    // one's files.
    for (const Case& c : {Case{1.1, -0.3, 0.3, false}, Case{1.0, 2.0, 4.0, true}}) {
        truth::Pipe pipe;
        pipe.shape = truth::Pipe::Shape::HorseShoe;
        pipe.width = 1.2;
        pipe.height = c.height;
        truth::Plan plan;
        plan.turns = 2;
        const QString input = m_dir.filePath(QStringLiteral("shoe.vqk"));
        QString error;
        ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
        PipeReportRequest request;
        request.input = input;
        request.outDir = m_dir.filePath(QStringLiteral("shoe"));
        request.settings = SonarSettings();
        request.shape = NominalShape::Kind::HorseShoe;
        request.width = 1.2;
        // The nominal size is 1.2 × 1.1 in both cases; only the simulated pipe's height differs.
        request.height = 1.1;
        request.limits.ovalityLimit = 2.5;
        const PipeReport report = runPipeReport(request);
        ASSERT_TRUE(report.ok) << report.error.toStdString();
        // The nominal shape's own ovality is over 3 %, well above the figures the sections must
        // give, so a section near 0 shows that it has been taken away.
        EXPECT_GT(report.nominalOvality, 3);
        ASSERT_FALSE(report.sections.empty());
        for (const SectionResult& s : report.sections) {
            ASSERT_TRUE(s.figures.ovality);
            EXPECT_GE(*s.figures.ovality, c.ovalityFrom) << c.height;
            EXPECT_LE(*s.figures.ovality, c.ovalityTo) << c.height;
            EXPECT_EQ(s.ovalityFlag, c.flagged) << c.height << " " << *s.figures.ovality;
        }
    }
}

// The head settings are read from the records themselves: one entry for the start and one where
// the range changes, with the record number and chainage of that change.
TEST_F(ReportTest, HeadSettingsAndTheirChangesAreTakenFromTheRecords)
{
    // Two turns at 2 m range, then two at 4 m from where the first part ends.
    truth::Pipe pipe;
    truth::Plan plan;
    plan.turns = 2;
    const QString input = m_dir.filePath(QStringLiteral("ranges.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, pipe, plan, &error)) << error.toStdString();
    truth::Plan wider = plan;
    wider.rangeCode = 40;
    // The second part keeps every setting but the range and takes up the chainage where the first
    // part stops.
    wider.chainageStart = plan.chainageStart + plan.chainageStep * truth::recordCount(plan);
    const QString tail = m_dir.filePath(QStringLiteral("wider.vqk"));
    ASSERT_TRUE(truth::writeSurvey(tail, pipe, wider, &error));
    {
        QFile from(tail), to(input);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly) && to.open(QIODevice::Append));
        to.write(from.readAll());
    }
    PipeReportRequest request;
    request.input = input;
    request.outDir = m_dir.filePath(QStringLiteral("ranges"));
    request.settings = SonarSettings();
    const PipeReport report = runPipeReport(request);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    ASSERT_EQ(report.headSettings.size(), 2u);
    EXPECT_EQ(report.headSettingChanges, 1);
    const HeadSettings& first = report.headSettings[0];
    const HeadSettings& changed = report.headSettings[1];
    EXPECT_EQ(first.record, 1);
    EXPECT_DOUBLE_EQ(first.rangeM, 2);
    EXPECT_EQ(first.gainDb, 6);
    EXPECT_EQ(first.pulseUs, 10);
    EXPECT_DOUBLE_EQ(first.speedOfSound, 1500);
    EXPECT_DOUBLE_EQ(changed.rangeM, 4);
    // The change is seen at the first appended record, one past the first part's count.
    EXPECT_EQ(changed.record, truth::recordCount(plan) + 1);
    ASSERT_TRUE(changed.chainage);
    EXPECT_NEAR(*changed.chainage, wider.chainageStart, 1e-3);
}

// A link named like an output but pointing at the input must be refused before anything is
// written. The input's size shows that none of its bytes were replaced.
TEST_F(ReportTest, ToolNeverWritesOverItsInput)
{
    const QString input = m_dir.filePath(QStringLiteral("run.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, truth::Pipe(), truth::Plan(), &error));
    const QString out = m_dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(QDir().mkpath(out));
    // An output name that is the input under another name.
    ASSERT_TRUE(QFile::link(input, QDir(out).filePath(QStringLiteral("profile.png"))));
    const qint64 size = QFileInfo(input).size();
    const ProcessResult r = run(tool(), {input, out}, m_dir.filePath(QStringLiteral("none.INI")));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("This file is used as playback")) << r.err.constData();
    EXPECT_EQ(QFileInfo(input).size(), size);
}

// Every output is checked before anything is written: a device, FIFO or folder under one of
// the four names is refused, a link under one is replaced as a name and what it points at
// ("precious", another survey) keeps its bytes. Made on a private tmpfs, the report folder
// being the tmpfs itself.
TEST_F(ReportTest, OutputNamesThatAreNotRegularFilesOrAreLinks)
{
    const QString input = m_dir.filePath(QStringLiteral("run.vqk"));
    QString error;
    ASSERT_TRUE(truth::writeSurvey(input, truth::Pipe(), truth::Plan(), &error)) << qPrintable(error);
    const QStringList outputs{"sections.csv", "observations.csv",  "points.ply", "profile.png",
                              "worst.png",    "deviation-map.png", "report.pdf"};
    struct Case {
        const char* name;
        const char* setup;
        const char* refused; // the start of the message; null: the run succeeds
    };
    const Case cases[] = {
        {"fifo", "mkfifo sections.csv", "./sections.csv: cannot write there, it is a FIFO"},
        {"pdf a FIFO", "mkfifo report.pdf", "./report.pdf: cannot write there, it is a FIFO"},
        {"last output a device", "mknod worst.png c 1 3",
         "./worst.png: cannot write there, it is a character device"},
        {"folder", "mkdir points.ply", "./points.ply: cannot write there, it is a folder"},
        {"links",
         "ln -s precious sections.csv; cp precious other; ln other points.ply; mknod full c 1 7; ln -s full "
         "profile.png; cp precious third; ln -s third report.pdf",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in a new tmpfs: the survey is copied in as in.vqk and as "precious", then
        // the case's own names are set up next to them.
        const QString setup = QStringLiteral("cp '%1' in.vqk; cp in.vqk precious; %2").arg(input, c.setup);
        const QString ini = m_dir.filePath(QStringLiteral("none.INI"));
        // A run of "true" after the same setup records the folder as it is before the tool has
        // run, to compare against.
        const TmpfsRun before = runOnPrivateTmpfs(setup, QStringLiteral("true"), {}, ini, 120000);
        TmpfsRun after = runOnPrivateTmpfs(setup, tool(), {"in.vqk", "."}, ini, 120000);
        // Without a private tmpfs the whole test is skipped, not failed.
        if (after.skipped)
            GTEST_SKIP() << after.why.toStdString();
        ASSERT_TRUE(before.entries.count("precious"));
        if (c.refused) {
            EXPECT_EQ(after.result.exitCode, 1);
            EXPECT_TRUE(after.result.err.contains(c.refused)) << after.result.err.constData();
            // A refused run must leave every entry as it was, links and their targets included.
            EXPECT_EQ(after.entries, before.entries) << "nothing written, nothing replaced";
            continue;
        }
        EXPECT_EQ(after.result.exitCode, 0) << after.result.err.constData();
        std::map<std::string, std::string> expected = before.entries;
        for (const QString& output : outputs) {
            // Each output must now be a regular file in its own right, whatever was under its name
            // before.
            EXPECT_TRUE(after.entries[output.toStdString()].rfind("regular file|", 0) == 0)
                << qPrintable(output);
            // Only the outputs' own entries may differ from the setup; a changed target (precious,
            // other, third, full) or a leftover temporary file makes the maps differ.
            expected[output.toStdString()] = after.entries[output.toStdString()];
        }
        EXPECT_EQ(after.entries, expected) << "the linked files keep their bytes, no temporary file is left";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A QCoreApplication exists for the whole run, before any test uses Qt.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
