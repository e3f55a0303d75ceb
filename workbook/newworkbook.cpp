// New xlsx workbooks: the fixed parts of a workbook (content types,
// relationships, the default cell format) around one or more worksheets.
// createWorkbook() makes an empty one for the export to fill; NewWorkbook
// writes a whole workbook of several sheets at once.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells.h"
#include "workbook/workbook.h"
#include "workbook/zipparts.h"
#include "zipxml/partfile.h"

namespace workbook {

using namespace detail;

namespace {

constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                             "\n";

// The target is relative to the package root and has to stay the entry name under which addParts()
// stores the workbook part.
constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// A cell without a style index uses entry 0 of cellXfs, the only one here. The count attributes
// have to follow any entry added, and the two fills are the ones Excel reserves at the start of
// the list.
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="宋体"/><family val="2"/><charset val="134"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// One worksheet of a new workbook: its name and its rows as XML.
struct Sheet {
    QString name;
    std::string rows;  // the <row> elements written so far
    // Zero-based, and -1 until the first cell arrives.
    int lastRow = -1;  // the row of `pending`, or the last one written
    // Highest zero-based column over all rows so far, used for the dimension.
    int maxColumn = -1;
    // Holds at most one entry per column, since setCell() overwrites an existing one; the order is
    // that of writing until flushRow() sorts it.
    std::vector<std::pair<int, std::string>> pending;  // cells of lastRow by column
};

// Makes text fit for a double-quoted attribute. The quotes are replaced in a second pass, so the
// ampersands this adds do not go through appendXmlText() again.
std::string attribute(const QString& text) {
    std::string out;
    appendXmlText(out, text);
    std::string escaped;
    for (char ch : out) {
        if (ch == '"')
            escaped += "&quot;";
        else
            escaped += ch;
    }
    return escaped;
}

// Turns the pending cells into one row element. Cells may be set in any column order, but a row
// must list them ascending, hence the sort. lastRow keeps its value, because setCell() checks the
// row order against it and worksheetXml() takes the dimension from it.
void flushRow(Sheet& sheet) {
    if (sheet.pending.empty()) return;
    std::sort(sheet.pending.begin(), sheet.pending.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Rows count from 0 in the interface and from 1 in the file, so row 0 is written as 1.
    sheet.rows += "<row r=\"" + std::to_string(sheet.lastRow + 1) + "\">";
    for (const auto& cell : sheet.pending) sheet.rows += cell.second;
    sheet.rows += "</row>";
    sheet.pending.clear();
}

// Reads only the finished rows, so flushRow() must have run first or the cells still pending are
// left out.
std::string worksheetXml(const Sheet& sheet) {
    std::string xml(kXmlDeclaration);
    xml += R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    xml += "<dimension ref=\"";
    // The range starts at A1 wherever the first cell is: a lastRow of 4 and a maxColumn of 2 give
    // A1:C5.
    xml += sheet.lastRow < 0 ? std::string("A1") : "A1:" + cellRef(sheet.lastRow, std::max(sheet.maxColumn, 0));
    xml += "\"/>";
    xml += sheet.rows.empty() ? std::string("<sheetData/>") : "<sheetData>" + sheet.rows + "</sheetData>";
    xml += "</worksheet>";
    return xml;
}

// Writes the parts of a workbook of `sheets` (at least one) into `zip`.
// The texts live in `parts` until the archive is committed.
void addParts(Zip& zip, const std::vector<Sheet>& sheets, std::vector<std::string>& parts) {
    // The path is relative to the xl folder, as the workbook's relationships need it; the content
    // types and the archive entry put the folder in front. Index 0 gives worksheets/sheet1.xml.
    const auto sheetPart = [](size_t i) { return "worksheets/sheet" + std::to_string(i + 1) + ".xml"; };
    std::string types(kXmlDeclaration);
    types +=
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    std::string book(kXmlDeclaration);
    book +=
        R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
        R"(<bookViews><workbookView/></bookViews><sheets>)";
    std::string rels(kXmlDeclaration);
    rels += R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (size_t i = 0; i < sheets.size(); ++i) {
        // One number ties the entries together: the workbook's r:id must equal the Id of the
        // relationship that leads to the sheet's part. With three sheets they are rId1 to rId3,
        // and the styles follow as rId4.
        const std::string n = std::to_string(i + 1);
        types += R"(<Override PartName="/xl/)" + sheetPart(i) +
                 R"(" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
        book += "<sheet name=\"" + attribute(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += R"(<Relationship Id="rId)" + n +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
                sheetPart(i) + "\"/>";
    }
    types +=
        R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
        R"(</Types>)";
    book += "</sheets></workbook>";
    rels +=
        R"(<Relationship Id="rId)" + std::to_string(sheets.size() + 1) +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
        R"(</Relationships>)";

    // The 3 stands for the content types, the workbook and its relationships, so two sheets need 5
    // places. Another text pushed below needs a larger reserve; the constants take no place, as
    // they outlive the archive.
    parts.reserve(sheets.size() + 3);  // no reallocation: libzip reads them at commit
    parts.push_back(std::move(types));
    zip.add("[Content_Types].xml", parts.back());
    zip.add("_rels/.rels", kRootRels);
    parts.push_back(std::move(book));
    zip.add("xl/workbook.xml", parts.back());
    parts.push_back(std::move(rels));
    zip.add("xl/_rels/workbook.xml.rels", parts.back());
    for (size_t i = 0; i < sheets.size(); ++i) {
        parts.push_back(worksheetXml(sheets[i]));
        zip.add(("xl/" + sheetPart(i)).c_str(), parts.back());
    }
    zip.add("xl/styles.xml", kStyles);
}

}  // namespace

void createWorkbook(const QString& path) {
    Zip zip(path, Zip::Mode::Create, kWorkbookWords);
    std::vector<std::string> parts;
    // The sheet has no rows, so its sheet data becomes a self-closing tag, which FirstSheetUpdate
    // takes as having no old rows to merge.
    addParts(zip, {Sheet{QStringLiteral("Sheet1"), {}, -1, -1, {}}}, parts);
    zip.commit();
}

class NewWorkbook::Impl {
public:
    // Only the last sheet receives cells; addSheet() has already flushed the ones before it.
    std::vector<Sheet> sheets;
};

NewWorkbook::NewWorkbook() : m_impl(std::make_unique<Impl>()) {}

NewWorkbook::~NewWorkbook() = default;

// Both checks come before any change, so a refused name leaves the sheets as they were. A new
// sheet ends the previous one, whose last row is therefore flushed here.
void NewWorkbook::addSheet(const QString& name) {
    static const QString kRefused = QStringLiteral(":\\/?*[]");
    const bool badCharacter =
        std::any_of(name.begin(), name.end(), [](QChar ch) { return kRefused.contains(ch) || ch.unicode() < 0x20; });
    // The length counts UTF-16 units, so a character outside the basic plane counts as two.
    // Trimming serves only the test for blank names; the name is kept with its spaces.
    if (name.trimmed().isEmpty() || name.size() > 31 || badCharacter || name.startsWith(QLatin1Char('\'')) ||
        name.endsWith(QLatin1Char('\'')))
        throw Error(QStringLiteral("工作表名称“%1”无效(不能为空、超过31个字符或含有 : \\ / ? * [ ])").arg(name));
    // Names differing only in case clash, so "Data" is refused after "data".
    for (const Sheet& sheet : m_impl->sheets) {
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
            throw Error(QStringLiteral("工作表名称“%1”重复").arg(name));
    }
    if (!m_impl->sheets.empty()) flushRow(m_impl->sheets.back());
    m_impl->sheets.push_back(Sheet{name, {}, -1, -1, {}});
}

namespace {

// Adds a cell to the last sheet. Columns may come in any order within a row, but a row cannot be
// reopened after a higher one, because its cells have by then been turned into text.
void setCell(std::vector<Sheet>& sheets, int row, int column, std::string xml) {
    if (sheets.empty()) throw Error(QStringLiteral("写入单元格之前必须先添加工作表"));
    if (row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw Error(QStringLiteral("单元格超出工作表的范围"));
    Sheet& sheet = sheets.back();
    if (row < sheet.lastRow) throw Error(QStringLiteral("工作表的行必须按顺序写入"));
    // The old row has to be flushed before lastRow moves on, as flushRow() takes the row number
    // from it.
    if (row > sheet.lastRow) {
        flushRow(sheet);
        sheet.lastRow = row;
    }
    sheet.maxColumn = std::max(sheet.maxColumn, column);
    // A second write to the same column replaces the first. Empty XML stored this way adds nothing
    // to the row.
    for (auto& cell : sheet.pending) {
        if (cell.first == column) {
            cell.second = std::move(xml);
            return;
        }
    }
    if (!xml.empty()) sheet.pending.emplace_back(column, std::move(xml));
}

}  // namespace

// The empty prefix fits worksheetXml(), which declares the spreadsheet namespace as the default
// one.
void NewWorkbook::setText(int row, int column, const QString& text) {
    setCell(m_impl->sheets, row, column, textCellXml(std::string(), row, column, text));
}

void NewWorkbook::setNumber(int row, int column, qint64 value) {
    setCell(m_impl->sheets, row, column, numberCellXml(std::string(), row, column, value));
}

// Only the last sheet can still have a pending row, and it must be flushed before addParts()
// builds the worksheets.
void NewWorkbook::save(const QString& path) {
    if (m_impl->sheets.empty()) throw Error(QStringLiteral("工作簿至少要有一个工作表"));
    flushRow(m_impl->sheets.back());
    Zip zip(path, Zip::Mode::Replace, kWorkbookWords);
    std::vector<std::string> parts;
    addParts(zip, m_impl->sheets, parts);
    zip.commit();
}

// A workbook is written through the part file of the zip layer.
void removeLeftovers(const QString& folder) { zipxml::removeLeftovers(folder); }

}  // namespace workbook
