#include "document/whole_block_append.h"

#include <QFileDevice>

bool appendWholeBlock(QFileDevice& file, const QByteArray& block, qint64 wholeSize, QString* reason)
{
    qint64 done = 0;
    // A short count carries no reason; the retry of the rest fails with the system's error.
    while (done < block.size()) {
        const qint64 n = file.write(block.constData() + done, block.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done == block.size())
        return true;
    const bool knownError = file.error() != QFileDevice::NoError;
    *reason = knownError ? file.errorString() : QStringLiteral("The write was cut short.");
    file.unsetError();
    if (done > 0 || file.size() > wholeSize)
        file.resize(wholeSize);
    return false;
}
