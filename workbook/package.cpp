#include "workbook/package.h"
#include "workbook/cells.h"

#include "workbook/workbook.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>

namespace workbook {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

}  // namespace workbook

namespace workbook::detail {

QString displayName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

static QString damaged(const QString& path, const QString& why = QString()) {
    QString text = QStringLiteral("工作簿“%1”已损坏或不是有效的Excel工作簿").arg(displayName(path));
    return why.isEmpty() ? text : text + QStringLiteral("(") + why + QStringLiteral(")");
}

FileKind fileKind(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) throw Error(QStringLiteral("文件“%1”不存在").arg(path));
    if (info.isDir()) throw Error(QStringLiteral("“%1”是文件夹,不是Excel工作簿").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件“%1”:%2").arg(path, file.errorString()));
    QByteArray head = file.read(8);
    if (head.startsWith("PK")) return FileKind::Xlsx;
    if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) return FileKind::Xls;
    throw Error(QStringLiteral("“%1”不是Excel工作簿(.xlsx或.xls)").arg(displayName(path)));
}

Zip::Zip(const QString& path, bool forUpdate) : m_path(path) {
    int error = 0;
    QByteArray name = QFile::encodeName(path);
    m_zip = forUpdate ? openForWriting(path, ZIP_CHECKCONS, &error)
                      : zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        switch (error) {
        case ZIP_ER_NOENT: throw Error(QStringLiteral("文件“%1”不存在").arg(path));
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP: throw Error(damaged(path));
        default: {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw Error(QStringLiteral("无法打开工作簿“%1”:%2").arg(displayName(path), why));
        }
        }
    }
}

Zip::~Zip() {
    if (m_zip) zip_discard(m_zip);
}

std::optional<std::uint64_t> Zip::find(const std::string& name) const {
    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0) return std::nullopt;
    return std::uint64_t(index);
}

static QString entryTooLarge(const QString& path, const std::string& name) {
    return QStringLiteral("工作簿“%1”中的“%2”解压后过大,已拒绝读取(文件可能已损坏或为恶意文件)")
        .arg(displayName(path), QString::fromStdString(name));
}

std::string Zip::readAll(std::uint64_t index, std::int64_t limit) const {
    ZipStream stream(*this, index, limit);
    std::string out;
    out.reserve(std::size_t(std::min<std::int64_t>(stream.unpackedSize(), limit)));
    char buffer[65536];
    for (;;) {
        std::size_t n = stream.read(buffer, sizeof buffer);
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

void Zip::commit() {
    if (zip_close(m_zip) != 0) {
        QString why = QString::fromLocal8Bit(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        throw Error(QStringLiteral("无法写入工作簿“%1”:%2").arg(displayName(m_path), why));
    }
    m_zip = nullptr;
}

ZipStream::ZipStream(const Zip& zip, std::uint64_t index, std::int64_t limit) : m_limit(limit) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.handle(), index, 0, &st) != 0) throw Error(damaged(zip.path()));
    m_name = st.name ? st.name : "";
    if ((st.valid & ZIP_STAT_SIZE) && std::int64_t(st.size) > limit) throw Error(entryTooLarge(zip.path(), m_name));
    m_declared = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
    m_file = zip_fopen_index(zip.handle(), index, 0);
    if (!m_file) throw Error(damaged(zip.path(), QString::fromLocal8Bit(zip_strerror(zip.handle()))));
    m_path = zip.path();
}

ZipStream::~ZipStream() { close(); }

void ZipStream::close() {
    if (m_file) zip_fclose(m_file);
    m_file = nullptr;
}

std::size_t ZipStream::read(char* buffer, std::size_t max) {
    if (!m_file) return 0;
    zip_int64_t n = zip_fread(m_file, buffer, max);
    if (n < 0) throw Error(damaged(m_path, QString::fromLocal8Bit(zip_file_strerror(m_file))));
    m_read += n;
    // The declared size may lie; what counts is what actually unpacks.
    if (m_read > m_limit) throw Error(entryTooLarge(m_path, m_name));
    return std::size_t(n);
}

// ---------------------------------------------------------------- XML

static QString xmlError(const char* what) {
    return QStringLiteral("工作簿内容格式错误(%1)").arg(QString::fromUtf8(what));
}

XmlPull::XmlPull(ByteSource& source) : m_source(source) { m_buf.resize(1 << 16); }

bool XmlPull::more() {
    if (m_eof) return false;
    if (m_pos > 0) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    if (m_end == m_buf.size()) {
        if (m_buf.size() >= kMaxToken) throw Error(QStringLiteral("工作簿中的单元格内容过大,已拒绝读取"));
        m_buf.resize(std::min(m_buf.size() * 2, kMaxToken));
    }
    std::size_t n = m_source.read(m_buf.data() + m_end, m_buf.size() - m_end);
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_end += n;
    return true;
}

std::size_t XmlPull::find(std::size_t from, std::string_view pattern) {
    for (;;) {
        std::string_view hay(m_buf.data() + m_pos, m_end - m_pos);
        std::size_t at = from < hay.size() ? hay.find(pattern, from) : std::string_view::npos;
        if (at != std::string_view::npos) return at;
        if (hay.size() >= pattern.size()) from = std::max(from, hay.size() - pattern.size() + 1);
        if (!more()) return std::string_view::npos;
    }
}

std::size_t XmlPull::tagEnd(std::size_t from) {
    char quote = 0;
    std::size_t i = from;
    for (;;) {
        const char* p = m_buf.data() + m_pos;
        std::size_t n = m_end - m_pos;
        for (; i < n; ++i) {
            char c = p[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i;
            } else if (c == '<') {
                throw Error(xmlError("标记未结束"));
            }
        }
        if (!more()) throw Error(xmlError("文件提前结束"));
    }
}

void XmlPull::parseName() {
    const char* p = m_buf.data() + m_pos;
    std::size_t i = (p[1] == '/') ? 2 : 1;
    std::size_t start = i;
    while (i < m_tokLen && p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n' && p[i] != '/' &&
           p[i] != '>')
        ++i;
    std::string_view full(p + start, i - start);
    std::size_t colon = full.find(':');
    if (colon == std::string_view::npos) {
        m_prefix = std::string_view();
        m_name = full;
    } else {
        m_prefix = full.substr(0, colon + 1);
        m_name = full.substr(colon + 1);
    }
    m_attrStart = i;
}

XmlPull::Token XmlPull::next() {
    m_pos += m_tokLen;
    m_tokLen = 0;
    m_cdata = false;
    m_selfClosing = false;
    if (m_pos == m_end && !more()) return End;
    if (!m_started) {
        m_started = true;
        while (m_end - m_pos < 3 && more()) {}
        std::string_view head(m_buf.data() + m_pos, m_end - m_pos);
        if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF") {
            m_pos += 3;
            if (m_pos == m_end && !more()) return End;
        } else if (head.size() >= 2 && (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF")) {
            throw Error(xmlError("不支持UTF-16编码"));
        }
    }
    if (m_buf[m_pos] != '<') {
        std::size_t lt = find(0, "<");
        m_tokLen = lt == std::string_view::npos ? m_end - m_pos : lt;
        return Text;
    }
    while (m_end - m_pos < 9 && more()) {}
    std::string_view head(m_buf.data() + m_pos, m_end - m_pos);
    if (head.substr(0, 4) == "<!--") {
        std::size_t close = find(4, "-->");
        if (close == std::string_view::npos) throw Error(xmlError("注释未结束"));
        m_tokLen = close + 3;
        return Other;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        std::size_t close = find(9, "]]>");
        if (close == std::string_view::npos) throw Error(xmlError("CDATA未结束"));
        m_tokLen = close + 3;
        m_cdata = true;
        return Text;
    }
    if (head.substr(0, 2) == "<!")
        throw Error(QStringLiteral("工作簿含有文档类型声明(DTD),为安全起见拒绝读取"));
    if (head.substr(0, 2) == "<?") {
        std::size_t close = find(2, "?>");
        if (close == std::string_view::npos) throw Error(xmlError("处理指令未结束"));
        m_tokLen = close + 2;
        return Other;
    }
    bool endTag = head.size() > 1 && head[1] == '/';
    m_tokLen = tagEnd(1) + 1;
    parseName();
    if (m_name.empty()) throw Error(xmlError("元素名为空"));
    if (endTag) return EndTag;
    m_selfClosing = m_buf[m_pos + m_tokLen - 2] == '/';
    return StartTag;
}

bool nextAttr(std::string_view tag, std::size_t& pos, std::string_view& name, std::string_view& value) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] == '/' || tag[pos] == '>') return false;
    std::size_t start = pos;
    while (pos < tag.size() && !space(tag[pos]) && tag[pos] != '=' && tag[pos] != '>' && tag[pos] != '/') ++pos;
    name = tag.substr(start, pos - start);
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || tag[pos] != '=') throw Error(xmlError("属性缺少值"));
    ++pos;
    while (pos < tag.size() && space(tag[pos])) ++pos;
    if (pos >= tag.size() || (tag[pos] != '"' && tag[pos] != '\'')) throw Error(xmlError("属性值缺少引号"));
    char quote = tag[pos++];
    std::size_t close = tag.find(quote, pos);
    if (close == std::string_view::npos) throw Error(xmlError("属性值未结束"));
    value = tag.substr(pos, close - pos);
    pos = close + 1;
    return true;
}

std::optional<std::string_view> XmlPull::attr(std::string_view qname) const {
    std::string_view tag = raw();
    std::size_t pos = m_attrStart;
    std::string_view n, v;
    while (nextAttr(tag, pos, n, v))
        if (n == qname) return v;
    return std::nullopt;
}

void decodeXml(std::string_view raw, std::string& out, bool normalizeNewlines) {
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t special = raw.find_first_of(normalizeNewlines ? "&\r" : "&", i);
        if (special == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, special - i));
        if (raw[special] == '\r') {
            out += '\n';  // XML reads CR LF and a lone CR as one LF
            i = special + 1;
            if (i < raw.size() && raw[i] == '\n') ++i;
            continue;
        }
        std::size_t semi = raw.find(';', special);
        if (semi == std::string_view::npos || semi - special > 12) throw Error(xmlError("实体引用未结束"));
        std::string_view ent = raw.substr(special + 1, semi - special - 1);
        if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "amp") out += '&';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            std::uint32_t cp = 0;
            bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            std::string_view digits = ent.substr(hex ? 2 : 1);
            if (digits.empty()) throw Error(xmlError("字符引用无效"));
            for (char c : digits) {
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else throw Error(xmlError("字符引用无效"));
                cp = cp * (hex ? 16 : 10) + std::uint32_t(d);
                if (cp > 0x10FFFF) throw Error(xmlError("字符引用无效"));
            }
            if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) throw Error(xmlError("字符引用无效"));
            appendUtf8(out, char32_t(cp));
        } else {
            throw Error(xmlError("未定义的实体引用"));
        }
        i = semi + 1;
    }
}

void XmlPull::appendText(std::string& out) const {
    std::string_view r = raw();
    if (m_cdata) {
        r = r.substr(9, r.size() - 12);
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i] == '\r') {
                out += '\n';
                if (i + 1 < r.size() && r[i + 1] == '\n') ++i;
            } else {
                out += r[i];
            }
        }
        return;
    }
    decodeXml(r, out, true);
}

// ---------------------------------------------------------------- package map

static std::string_view localName(const char* qname) {
    std::string_view n(qname);
    std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

static pugi::xml_node child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local) return c;
    return {};
}

static void parseSmall(const Zip& zip, const std::string& part, pugi::xml_document& doc) {
    auto index = zip.find(part);
    if (!index) throw Error(damaged(zip.path(), QStringLiteral("缺少") + QString::fromStdString(part)));
    std::string text = zip.readAll(*index, kMaxSmallPart);
    if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!ENTITY") != std::string::npos)
        throw Error(QStringLiteral("工作簿含有文档类型声明(DTD),为安全起见拒绝读取"));
    pugi::xml_parse_result ok = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!ok) throw Error(damaged(zip.path(), QString::fromStdString(part) + QStringLiteral(":") + QString::fromUtf8(ok.description())));
}

static std::string percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string resolveTarget(const std::string& baseFolder, std::string_view target) {
    std::string t = percentDecoded(target);
    std::string joined = (!t.empty() && t[0] == '/') ? t.substr(1) : baseFolder + t;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t slash = joined.find_first_of("/\\", start);
        if (slash == std::string::npos) slash = joined.size();
        std::string seg = joined.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

static std::string folderOf(const std::string& part) {
    std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

static bool typeIs(const char* type, std::string_view suffix) {
    std::string_view t(type);
    return t.size() >= suffix.size() && t.substr(t.size() - suffix.size()) == suffix;
}

Package readPackage(const Zip& zip) {
    Package pkg;
    pkg.workbookPart = "xl/workbook.xml";
    if (zip.find("_rels/.rels")) {
        pugi::xml_document rels;
        parseSmall(zip, "_rels/.rels", rels);
        for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling())
            if (localName(r.name()) == "Relationship" && typeIs(r.attribute("Type").value(), "/officeDocument"))
                pkg.workbookPart = resolveTarget("", r.attribute("Target").value());
    }
    if (!zip.find(pkg.workbookPart))
        throw Error(QStringLiteral("“%1”不是Excel工作簿(缺少工作簿部件)").arg(displayName(zip.path())));
    std::string base = folderOf(pkg.workbookPart);
    pkg.workbookRels = base + "_rels/" + pkg.workbookPart.substr(base.size()) + ".rels";

    pugi::xml_document rels;
    parseSmall(zip, pkg.workbookRels, rels);
    struct Rel {
        std::string id, type, part;
    };
    std::vector<Rel> relList;
    for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
        if (localName(r.name()) != "Relationship") continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        Rel rel{r.attribute("Id").value(), r.attribute("Type").value(), resolveTarget(base, r.attribute("Target").value())};
        if (typeIs(rel.type.c_str(), "/sharedStrings")) pkg.sharedStrings = rel.part;
        else if (typeIs(rel.type.c_str(), "/styles")) pkg.styles = rel.part;
        else if (typeIs(rel.type.c_str(), "/calcChain")) pkg.calcChain = rel.part;
        relList.push_back(std::move(rel));
    }

    pugi::xml_document wb;
    parseSmall(zip, pkg.workbookPart, wb);
    pugi::xml_node root = child(wb, "workbook");
    if (!root) throw Error(damaged(zip.path(), QStringLiteral("工作簿部件无效")));
    if (pugi::xml_node pr = child(root, "workbookPr")) {
        std::string_view d = pr.attribute("date1904").value();
        pkg.date1904 = d == "1" || d == "true";
    }
    for (pugi::xml_node s = child(child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (localName(s.name()) != "sheet") continue;
        SheetEntry entry;
        entry.name = QString::fromUtf8(s.attribute("name").value());
        entry.sheetId = s.attribute("sheetId").value();
        std::string rid;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute()) {
            std::string_view n(a.name());
            if (n.size() > 3 && n.substr(n.size() - 3) == ":id") rid = a.value();
        }
        entry.worksheet = false;
        for (const Rel& rel : relList) {
            if (rel.id == rid) {
                entry.part = rel.part;
                entry.worksheet = typeIs(rel.type.c_str(), "/worksheet");
            }
        }
        pkg.sheets.push_back(std::move(entry));
    }
    return pkg;
}

}  // namespace workbook::detail
