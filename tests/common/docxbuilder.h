#pragma once
// Hand-made Word documents (.docx) for tests: the body's paragraphs as XML,
// numbering and style definitions, pictures, and any part given raw, packed
// with libzip the way Word packs them.

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

namespace fixture {

/// The WordprocessingML namespace declarations of a body part.
inline QByteArray wordNamespaces() {
    return QByteArrayLiteral(
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"");
}

/// `text` escaped for XML character data.
inline QByteArray xmlText(const QString& text) {
    QString t = text;
    t.replace(u'&', QStringLiteral("&amp;"));
    t.replace(u'<', QStringLiteral("&lt;"));
    t.replace(u'>', QStringLiteral("&gt;"));
    return t.toUtf8();
}

/// A run of text.
inline QByteArray run(const QString& text, const QByteArray& properties = {}) {
    return "<w:r>" + (properties.isEmpty() ? QByteArray() : "<w:rPr>" + properties + "</w:rPr>") +
           "<w:t xml:space=\"preserve\">" + xmlText(text) + "</w:t></w:r>";
}

/// A paragraph of one run; each "\n" in `text` becomes a line break.
inline QByteArray paragraph(const QString& text) {
    QByteArray runs;
    const QStringList parts = text.split(u'\n');
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) runs += "<w:r><w:br/></w:r>";
        runs += run(parts[i]);
    }
    return "<w:p>" + runs + "</w:p>";
}

/// A paragraph of a numbered list: list `numId`, level `level`.
inline QByteArray listParagraph(const QString& text, int numId, int level = 0) {
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + QByteArray::number(level) + "\"/><w:numId w:val=\"" +
           QByteArray::number(numId) + "\"/></w:numPr></w:pPr>" + run(text) + "</w:p>";
}

/// A paragraph of raw runs.
inline QByteArray rawParagraph(const QByteArray& inner) { return "<w:p>" + inner + "</w:p>"; }

/// A table row of cells, each one paragraph.
inline QByteArray tableRow(const QStringList& cells) {
    QByteArray row = "<w:tr>";
    for (const QString& c : cells) row += "<w:tc>" + paragraph(c) + "</w:tc>";
    return row + "</w:tr>";
}

/// A picture run, referring to relationship `rid`.
inline QByteArray pictureRun(const QString& rid) {
    return "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" +
           rid.toUtf8() + "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

/// One level of an abstract list definition.
inline QByteArray listLevel(int level, const char* format, const QString& text, int start = 1) {
    return "<w:lvl w:ilvl=\"" + QByteArray::number(level) + "\"><w:start w:val=\"" + QByteArray::number(start) +
           "\"/><w:numFmt w:val=\"" + format + "\"/><w:lvlText w:val=\"" + xmlText(text) + "\"/></w:lvl>";
}

class DocxBuilder {
public:
    DocxBuilder() {
        m_parts["[Content_Types].xml"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
            "</Types>";
        m_parts["_rels/.rels"] =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>";
    }

    /// The body: paragraphs and tables as XML.
    DocxBuilder& body(const QByteArray& xml) {
        m_body += xml;
        return *this;
    }
    /// The paragraphs `lines`, one each.
    DocxBuilder& lines(const QStringList& lines) {
        for (const QString& l : lines) m_body += paragraph(l);
        return *this;
    }
    /// numbering.xml with the given abstract definitions and instances.
    DocxBuilder& numbering(const QByteArray& inner) {
        m_numbering = inner;
        return *this;
    }
    /// An abstract list definition `id` of `levels`, with the instance `numId`.
    DocxBuilder& list(int numId, int abstractId, const QByteArray& levels, const QByteArray& overrides = {}) {
        m_abstracts +=
            "<w:abstractNum w:abstractNumId=\"" + QByteArray::number(abstractId) + "\">" + levels + "</w:abstractNum>";
        m_instances += "<w:num w:numId=\"" + QByteArray::number(numId) + "\"><w:abstractNumId w:val=\"" +
                       QByteArray::number(abstractId) + "\"/>" + overrides + "</w:num>";
        return *this;
    }
    /// styles.xml with the given style elements.
    DocxBuilder& styles(const QByteArray& inner) {
        m_styles = inner;
        return *this;
    }
    /// A picture part word/media/<name>, reachable as relationship `rid`.
    DocxBuilder& picture(const QString& rid, const QString& name, const QByteArray& bytes) {
        m_parts["word/media/" + name.toStdString()] = bytes;
        m_relationships += "<Relationship Id=\"" + rid.toUtf8() +
                           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                           "Target=\"media/" +
                           name.toUtf8() + "\"/>";
        return *this;
    }
    /// Any part, as given.
    DocxBuilder& part(const std::string& name, const QByteArray& bytes) {
        m_parts[name] = bytes;
        return *this;
    }
    /// The document part exactly as given, in place of the built body.
    DocxBuilder& documentPart(const QByteArray& bytes) {
        m_document = bytes;
        return *this;
    }

    /// Writes the package to `path`; false when libzip fails.
    bool save(const QString& path) const {
        auto parts = m_parts;
        QByteArray rels = m_relationships;
        if (!m_abstracts.isEmpty() || !m_numbering.isEmpty()) {
            parts.try_emplace("word/numbering.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering " +
                                                        wordNamespaces() + ">" + m_numbering + m_abstracts +
                                                        m_instances + "</w:numbering>");
            rels +=
                "<Relationship Id=\"rIdNumbering\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
                "Target=\"numbering.xml\"/>";
        }
        if (!m_styles.isEmpty()) {
            parts.try_emplace("word/styles.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " +
                                                     wordNamespaces() + ">" + m_styles + "</w:styles>");
            rels +=
                "<Relationship Id=\"rIdStyles\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                "Target=\"styles.xml\"/>";
        }
        if (!parts.count("word/_rels/document.xml.rels"))
            parts["word/_rels/document.xml.rels"] =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                rels + "</Relationships>";
        if (!parts.count("word/document.xml"))
            parts["word/document.xml"] =
                m_document.isNull() ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document " +
                                          wordNamespaces() + "><w:body>" + m_body + "</w:body></w:document>"
                                    : m_document;

        QFile::remove(path);
        int error = 0;
        zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!zip) return false;
        for (const auto& [name, bytes] : parts) {
            zip_source_t* src = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
            if (!src || zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
                if (src) zip_source_free(src);
                zip_discard(zip);
                return false;
            }
        }
        return zip_close(zip) == 0;
    }

private:
    std::map<std::string, QByteArray> m_parts;
    QByteArray m_body;
    QByteArray m_document;
    QByteArray m_numbering;
    QByteArray m_abstracts;
    QByteArray m_instances;
    QByteArray m_styles;
    QByteArray m_relationships;
};

}  // namespace fixture
