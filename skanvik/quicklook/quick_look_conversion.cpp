#include "quicklook/quick_look_conversion.h"

#include "quicklook/png_file.h"
#include "quicklook/quick_look_picture.h"
#include "quicklook/waterfall_rows.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

// Enough rows to show a day's recording at a glance, little enough for any laptop.
constexpr int kMaxWaterfallRows = 1200;
// Rows times steps: the rows, their raster and the picture stay far below 100 MB even for the
// widest capture range a header can have.
constexpr int kMaxWaterfallCells = 2000000;

int waterfallRows(const QlfHeader& header)
{
    const int steps = std::max(1, header.endStep - header.startStep + 1);
    return std::clamp(kMaxWaterfallCells / steps, 100, kMaxWaterfallRows);
}

class QuickLookSink : public ScanSink {
public:
    explicit QuickLookSink(QString title) : m_title(std::move(title)) {}

    bool begin(const QlfHeader& header, const QString& path, QString*) override
    {
        m_header = header;
        m_path = path;
        m_rows = std::make_unique<WaterfallRows>(waterfallRows(m_header), m_header.scanMsec);
        return true;
    }

    Added add(const QlfScan& scan, QString*) override
    {
        m_rows->add(scan);
        return Added::Yes;
    }

    void inputEnded(bool cutShort) override { m_cut = cutShort; }

    bool finish(QString* error) override
    {
        QString reason;
        if (writePngFile(renderQuickLook(m_header, *m_rows, m_title, m_cut), m_path, &reason))
            return true;
        *error = QStringLiteral("Could not write %1: %2").arg(m_path, reason);
        return false;
    }

private:
    QString m_title;
    QlfHeader m_header;
    QString m_path;
    std::unique_ptr<WaterfallRows> m_rows; // sized by the header
    bool m_cut = false;
};

} // namespace

ConversionResult convertToQuickLook(const QString& inputFile, const QString& outputFile)
{
    QuickLookSink sink(QFileInfo(inputFile).fileName());
    return convertScans(inputFile, outputFile, sink);
}
