/*
 * Writes a byte buffer as the single named stream of an OLE2 compound document using libgsf. A
 * stdio sink is opened, wrapped in an MSOLE outfile, and one child stream is created and written.
 * The child, the container and the sink are then closed in that order. Only the first failure's
 * message is kept in *error and logged. GRef releases each GObject at scope end.
 */
#include "logging/compound_file.h"

#include "logging/logging_category.h"

#include <QFile>
#include <QString>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace {

void initGsf()
{
    static std::once_flag once;
    // gsf_init runs once per process, even if several threads save at the same time.
    std::call_once(once, [] { gsf_init(); });
}

QString outputError(GsfOutput* output, const char* fallback)
{
    const GError* err = gsf_output_error(output);
    // The fallback text is used when libgsf recorded no error message.
    return err && err->message ? QString::fromUtf8(err->message) : QString::fromLatin1(fallback);
}

// Unrefs a GObject when the scope ends.
template <typename T> struct GRef {
    T* p = nullptr;
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
};

} // namespace

bool writeCompoundFile(const QByteArray& utf8FileName, const char* streamName, const QByteArray& stream,
                       QString* error)
{
    initGsf();
    // Linux file names are bytes; the locale's encoding is UTF-8 here.
    const QByteArray path = QFile::encodeName(QString::fromUtf8(utf8FileName));
    GError* openError = nullptr;
    GRef<GsfOutput> sink{gsf_output_stdio_new(path.constData(), &openError)};
    if (!sink.p) {
        *error = openError ? QString::fromUtf8(openError->message) : QStringLiteral("cannot open the file");
        if (openError)
            g_error_free(openError);
        return false;
    }
    GRef<GsfOutfile> ole{gsf_outfile_msole_new(sink.p)};
    GRef<GsfOutput> child{gsf_outfile_new_child(ole.p, streamName, FALSE)};
    bool ok = child.p != nullptr;
    if (ok && !gsf_output_write(child.p, static_cast<size_t>(stream.size()),
                                reinterpret_cast<const guint8*>(stream.constData()))) {
        *error = outputError(child.p, "cannot write the workbook stream");
        ok = false;
    }
    // The child must be closed before the container and the container before the sink, because
    // each close flushes into the next layer. The "&& ok" test keeps an earlier error message from
    // being overwritten.
    if (child.p && !gsf_output_close(child.p) && ok) {
        *error = outputError(child.p, "cannot finish the workbook stream");
        ok = false;
    }
    if (!gsf_output_close(GSF_OUTPUT(ole.p)) && ok) {
        *error = outputError(GSF_OUTPUT(ole.p), "cannot write the compound document");
        ok = false;
    }
    // The sink's close is skipped when it is already closed, and is otherwise called here.
    if (!gsf_output_is_closed(sink.p) && !gsf_output_close(sink.p) && ok) {
        *error = outputError(sink.p, "cannot write the file");
        ok = false;
    }
    if (!ok)
        qCWarning(scanLog) << "workbook not saved:" << *error;
    return ok;
}
