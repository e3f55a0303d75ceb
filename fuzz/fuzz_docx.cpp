// Fuzz target for the question import's reader: a Word document or a text
// file read into lines, and the numbered questions recognised in them.
//
// An input that starts with "PK" is the Word document itself; one that
// starts with "@@ " is a list of archive entries (fuzz/packentries.h) packed
// into one; anything else is a text file.

#include <string_view>

#include "authoring/logic/textimport.h"
#include "docx/docx.h"
#include "fuzz/fuzzfile.h"
#include "fuzz/packentries.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void recogniseAll(const QList<authoring::SourceLine>& lines) {
    const authoring::Recognised found = authoring::recognise(lines);
    const int last = lines.isEmpty() ? 0 : lines.last().number;
    for (const authoring::ImportQuestion& q : found.questions) {
        check(q.line >= 1 && q.line <= last);
        if (!q.importable()) continue;
        // What would be stored is a question the editor can show.
        check(!q.question.stem.trimmed().isEmpty());
        check(!q.question.answer.isEmpty());
        for (QChar c : q.question.answer) check(c >= QLatin1Char('A') && c <= QLatin1Char('D'));
    }
    for (const authoring::UnreadLine& u : found.unread) {
        check(u.line >= 1 && u.line <= last);
        check(!u.reason.isEmpty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Scratch document(".docx");
    static const fuzz::Scratch text(".txt");
    std::string_view in(reinterpret_cast<const char*>(data), size);
    QString path = document.path;
    if (in.rfind("PK", 0) == 0) {
        fuzz::writeScratch(path, data, size);
    } else if (in.rfind("@@ ", 0) == 0) {
        QFile::remove(path);
        if (!fuzz::writeArchive(path, fuzz::splitEntries(in))) return 0;
    } else {
        path = text.path;
        fuzz::writeScratch(path, data, size);
    }
    try {
        recogniseAll(authoring::readSource(path).lines);
    } catch (const authoring::SourceError& e) {
        check(!e.message().isEmpty());  // every refusal explains itself
    } catch (const docx::Error& e) {
        check(!e.message().isEmpty());
    }
    return 0;
}
