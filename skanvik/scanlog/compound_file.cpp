/*
 * Writes a single named stream into an OLE2 compound document using libgsf, taking the stream
 * piece by piece. open makes a stdio file output, wraps it in an MS-OLE outfile and adds one child
 * stream, and write appends each piece to that child. finish and the destructor both go through
 * Private::close, which closes the stream, then the document, then the file. The three GObject
 * references and the finished flag are shared state. Once finished is set, write and finish refuse
 * to act and the destructor does nothing.
 */
#include "scanlog/compound_file.h"

#include <QFile>
#include <QString>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include <mutex>

namespace {

// gsf_init runs only once per process, even when writers are opened from several threads.
void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Prefers the message libgsf attached to this output, and falls back to the given text when there
// is none.
QString outputError(GsfOutput* output, const char* fallback)
{
    const GError* err = gsf_output_error(output);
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

struct CompoundFileWriter::Private {
    // Declared in the order they are made, so they are dropped child first.
    GRef<GsfOutput> sink;
    GRef<GsfOutfile> ole;
    GRef<GsfOutput> child;
    // Set even when a close fails, so a second finish returns false and the destructor leaves the
    // file alone.
    bool finished = false;

    // Closes child, document and file in turn; the first failure is the one reported.
    bool close(QString* error)
    {
        // Each output is closed only after the one writing into it. An output that is already
        // closed is skipped, so every layer is closed at most once.
        bool ok = true;
        const auto failed = [&](GsfOutput* output, const char* fallback) {
            if (ok)
                *error = outputError(output, fallback);
            ok = false;
        };
        if (child.p && !gsf_output_is_closed(child.p) && !gsf_output_close(child.p))
            failed(child.p, "cannot finish the workbook stream");
        if (ole.p && !gsf_output_is_closed(GSF_OUTPUT(ole.p)) && !gsf_output_close(GSF_OUTPUT(ole.p)))
            failed(GSF_OUTPUT(ole.p), "cannot write the compound document");
        if (sink.p && !gsf_output_is_closed(sink.p) && !gsf_output_close(sink.p))
            failed(sink.p, "cannot write the file");
        finished = true;
        return ok;
    }
};

CompoundFileWriter::CompoundFileWriter() : m_d(new Private) {}

CompoundFileWriter::~CompoundFileWriter()
{
    if (m_d->finished || !m_d->sink.p)
        return;
    // An error on the file makes the close drop the temporary file instead of renaming it.
    gsf_output_set_error(m_d->sink.p, 0, "abandoned");
    QString ignored;
    m_d->close(&ignored);
}

bool CompoundFileWriter::open(const QByteArray& utf8FileName, const char* streamName, QString* error)
{
    initGsf();
    // Linux file names are bytes; the locale's encoding is UTF-8 here.
    const QByteArray path = QFile::encodeName(QString::fromUtf8(utf8FileName));
    GError* openError = nullptr;
    // On failure nothing was created, so finished is set and the destructor has no file to drop.
    m_d->sink.p = gsf_output_stdio_new(path.constData(), &openError);
    if (!m_d->sink.p) {
        *error = openError ? QString::fromUtf8(openError->message) : QStringLiteral("cannot open the file");
        if (openError)
            g_error_free(openError);
        m_d->finished = true;
        return false;
    }
    m_d->ole.p = gsf_outfile_msole_new(m_d->sink.p);
    // FALSE makes the child a stream rather than a storage folder.
    m_d->child.p = gsf_outfile_new_child(m_d->ole.p, streamName, FALSE);
    // The file and document stay referenced. Since finished is still false, the destructor marks
    // the file abandoned and closes it.
    if (!m_d->child.p) {
        *error = QStringLiteral("cannot add the workbook stream");
        return false;
    }
    return true;
}

bool CompoundFileWriter::write(const QByteArray& piece, QString* error)
{
    // Refuses after a failed open or after finish.
    if (!m_d->child.p || m_d->finished)
        return false;
    if (gsf_output_write(m_d->child.p, static_cast<size_t>(piece.size()),
                         reinterpret_cast<const guint8*>(piece.constData())))
        return true;
    // The failure may belong to the stream or to the underlying file; the stream's own error is
    // used when it has one.
    GsfOutput* failed = gsf_output_error(m_d->child.p) ? m_d->child.p : m_d->sink.p;
    *error = outputError(failed, "cannot write the workbook stream");
    return false;
}

bool CompoundFileWriter::finish(QString* error)
{
    // A second finish returns false without setting error.
    if (m_d->finished)
        return false;
    return m_d->close(error);
}
