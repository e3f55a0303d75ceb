/*
 * Converts between the strings a worksheet stores and the values a caller wants, in both
 * directions. On the reading side, a number's stored text goes through one locale-free parser and
 * comes out as plain decimal text or, once a format id or format code has been classified, as a
 * date or time. On the writing side, cell elements are assembled as strings from an address, a
 * namespace prefix and escaped content. Escaping and unescaping share one recognizer of the
 * _xHHHH_ form, so the two stay inverse for literal text that looks like an escape. The functions
 * share no mutable state and need no call order.
 */
#include "workbook/cells.h"

#include <QDate>
#include <charconv>
#include <cmath>

#include "workbook/zipparts.h"

namespace workbook::detail {

// The outputs are written only on success, so a caller's values survive a false return. Dollar
// signs are accepted before the letters and before the digits: "$AB$12" gives row 11, column 27.
bool parseCellRef(std::string_view ref, int& row, int& column) {
    size_t i = 0;
    if (i < ref.size() && ref[i] == '$') ++i;
    int col = 0;
    size_t letters = 0;
    while (i < ref.size()) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        // Letters are digits 1 to 26 with no zero: for "AB", A gives 1, then 1 * 26 + 2 = 28,
        // which is column 27 once made 0-based.
        col = col * 26 + (ch - 'A' + 1);
        // Stopping at the fourth letter, and below at the eighth digit, keeps the sums small
        // enough that long input cannot overflow them before the limits are tested.
        if (++letters > 3) return false;
        ++i;
    }
    if (letters == 0 || col > kMaxColumns) return false;
    if (i < ref.size() && ref[i] == '$') ++i;
    long r = 0;
    size_t digits = 0;
    while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9') {
        r = r * 10 + (ref[i] - '0');
        if (++digits > 7) return false;
        ++i;
    }
    if (digits == 0 || i != ref.size() || r < 1 || r > kMaxRows) return false;
    row = int(r - 1);
    column = col - 1;
    return true;
}

int rowNumber(std::optional<std::string_view> r, int otherwise) {
    if (!r) return otherwise;
    int n = 0;
    auto [end, ec] = std::from_chars(r->data(), r->data() + r->size(), n);
    // Empty text, text without a leading number and a number too large for int all set ec, so they
    // yield the fallback just as an out-of-range row does.
    return ec == std::errc() && n >= 1 && n <= kMaxRows ? n - 1 : otherwise;
}

std::string columnName(int column) {
    std::string name;
    int n = column + 1;
    while (n > 0) {
        // Subtracting 1 first makes up for the missing zero digit. Column 27 starts as n = 28:
        // remainder 1 gives B, n becomes 1, remainder 0 puts A in front. Column 25 gives Z and
        // stops.
        int rem = (n - 1) % 26;
        name.insert(name.begin(), char('A' + rem));
        n = (n - 1) / 26;
    }
    return name;
}

std::string cellRef(int row, int column) { return columnName(column) + std::to_string(row + 1); }

static bool parseDouble(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars takes neither leading blanks nor a plus sign, so both are stripped before the
    // call.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12abc" is no number. The finite test is needed because
    // from_chars also accepts words such as "inf" and "nan".
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

static QString formatDouble(double value) {
    // Catches negative zero too, which would otherwise print as "-0".
    if (value == 0) return QStringLiteral("0");
    char buf[400];
    double magnitude = std::fabs(value);
    std::to_chars_result res;
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 1.5E-3 becomes "0.0015". Outside this range fixed notation would be mostly zeros, so the
    // overload that may use an exponent takes over.
    if (magnitude < 1e21 && magnitude >= 1e-9)
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    else
        res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

QString plainNumber(std::string_view stored) {
    // The common case, a whole number as Excel stores it, needs no parsing.
    if (!stored.empty() && stored.size() < 16 && (stored[0] != '0' || stored.size() == 1)) {
        // At most fifteen digits without a leading zero are already in the output form. "007"
        // fails the outer test and is parsed to "7".
        bool digits = true;
        for (char ch : stored) digits = digits && ch >= '0' && ch <= '9';
        if (digits) return QString::fromLatin1(stored.data(), qsizetype(stored.size()));
    }
    double value;
    if (!parseDouble(stored, value)) return QString::fromUtf8(stored.data(), qsizetype(stored.size()));
    return formatDouble(value);
}

NumberKind builtinFormatKind(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58)) return NumberKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47)) return NumberKind::Time;
    if (id == 22) return NumberKind::DateTime;
    return NumberKind::Plain;
}

// Scans the code once and collects date and time letters, stepping over literals. The letter m
// outside brackets is ignored since it can mean month or minute; its neighbours decide, as y and d
// do in "yyyy/m/d" and s does in "mm:ss".
NumberKind formatCodeKind(std::string_view code) {
    bool date = false;
    bool time = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char ch = code[i];
        if (ch == '"') {
            size_t close = code.find('"', i + 1);
            // An unclosed quote or bracket ends the scan, and the letters found so far decide the
            // kind.
            if (close == std::string_view::npos) break;
            i = close;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++i;  // the next character is shown literally or as padding
        } else if (ch == '[') {
            size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) break;
            std::string_view inner = code.substr(i + 1, close - i - 1);
            if (!inner.empty() && (inner[0] == 'h' || inner[0] == 'H' || inner[0] == 'm' || inner[0] == 'M' ||
                                   inner[0] == 's' || inner[0] == 'S'))
                time = true;  // elapsed time: [h]:mm:ss
            // The markers F800 and F400 stand for the system's long date and time formats, so they
            // decide the kind whatever letters follow.
            if (inner.find("F800") != std::string_view::npos) date = true;
            if (inner.find("F400") != std::string_view::npos) time = true;
            // Jumping past the bracket keeps the d of "[Red]" from counting as a day.
            i = close;
        } else {
            char lower = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
            if (lower == 'y' || lower == 'd') date = true;
            if (lower == 'h' || lower == 's') time = true;
        }
    }
    if (date && time) return NumberKind::DateTime;
    if (date) return NumberKind::Date;
    if (time) return NumberKind::Time;
    return NumberKind::Plain;
}

QString serialText(std::string_view stored, NumberKind kind, bool date1904) {
    double serial;
    if (kind == NumberKind::Plain || !parseDouble(stored, serial) || serial < 0 || serial >= 2958466)
        return plainNumber(stored);
    long long days = (long long)std::floor(serial);
    long long seconds = std::llround((serial - double(days)) * 86400.0);
    // Rounding can reach a full day: 0.999999 of a day is 86399.9 seconds, which rounds to 86400.
    // The carry turns this into 00:00:00 of the next day instead of 24:00:00.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    QString time = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (kind == NumberKind::Time) return time;
    QString date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    } else if (days == 60) {
        date = QStringLiteral("1900-02-29");  // the leap day Excel's calendar invents
    } else {
        // Serial 1 is 1900-01-01, counted from 1899-12-31. The invented day 60 shifts all later
        // serials by one, so they count from a day earlier: 59 gives 1900-02-28 and 61 gives
        // 1900-03-01.
        QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = base.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    return kind == NumberKind::Date ? date : date + QLatin1Char(' ') + time;
}

static int hexValue(QChar ch) {
    ushort u = ch.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Tests for the seven characters _xHHHH_ at `i`; the length test comes first so that no index
// leaves the text. `code` is meaningful only when the result is true.
static bool escapeAt(const QString& text, qsizetype i, int& code) {
    if (i + 7 > text.size() || text[i] != QLatin1Char('_') || text[i + 1] != QLatin1Char('x') ||
        text[i + 6] != QLatin1Char('_'))
        return false;
    code = 0;
    for (int k = 2; k < 6; ++k) {
        int h = hexValue(text[i + k]);
        if (h < 0) return false;
        code = code * 16 + h;
    }
    return true;
}

void decodeEscapes(QString& text) {
    qsizetype start = text.indexOf(QLatin1String("_x"));
    if (start < 0) return;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(start));
    // One pass over the source, never over the output, so a decoded underscore cannot start a new
    // escape: "_x005F_x000D_" becomes the literal "_x000D_".
    for (qsizetype i = start; i < text.size();) {
        int code;
        if (escapeAt(text, i, code)) {
            out.append(QChar(char16_t(code)));
            i += 7;
        } else {
            out.append(text[i]);
            ++i;
        }
    }
    text = out;
}

static void appendEscape(std::string& out, unsigned code) {
    static const char hex[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
    out += '_';
}

void appendXmlText(std::string& out, const QString& text) {
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = s[i];
        if (u < 0x80) {
            switch (u) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '\t':
                case '\n':
                    out += char(u);
                    break;
                case '_': {
                    int code;
                    // Only the underscore that begins an escape look-alike is protected; its own
                    // underscore then closes the added escape, so "_x000D_" is written as
                    // "_x005F_x000D_".
                    if (escapeAt(text, i, code)) out += "_x005F";  // keeps a literal "_xHHHH_"
                    out += '_';
                    break;
                }
                default:
                    if (u < 0x20)
                        appendEscape(out, u);
                    else
                        out += char(u);
            }
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra step of `i` skips the second half.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);  // a lone surrogate has no UTF-8 form
        } else if (u == 0xFFFE || u == 0xFFFF) {
            appendEscape(out, u);
        } else {
            appendUtf8(out, u);
        }
    }
}

bool needsPreserve(const QString& text) {
    if (text.isEmpty()) return false;
    auto blank = [](QChar ch) {
        return ch == QLatin1Char(' ') || ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r');
    };
    // A carriage return inside the text needs no test, because appendXmlText writes it as an
    // escape.
    return blank(text.front()) || blank(text.back()) || text.contains(QLatin1Char('\n')) ||
           text.contains(QLatin1Char('\t'));
}

std::string textCellXml(const std::string& prefix, int row, int column, const QString& text) {
    std::string xml;
    if (text.isEmpty()) return xml;
    // The string ends in an opened tag that the next line completes, so prefix "x:" yields
    // <x:is><x:t>. The prefix must bring its own colon.
    xml += '<' + prefix + "c r=\"" + cellRef(row, column) + "\" t=\"inlineStr\"><" + prefix;
    xml += needsPreserve(text) ? "is><" + prefix + "t xml:space=\"preserve\">" : "is><" + prefix + "t>";
    appendXmlText(xml, text);
    xml += "</" + prefix + "t></" + prefix + "is></" + prefix + "c>";
    return xml;
}

std::string numberCellXml(const std::string& prefix, int row, int column, qint64 value) {
    // The cell has no t attribute, which SpreadsheetML reads as a number.
    return '<' + prefix + "c r=\"" + cellRef(row, column) + "\"><" + prefix + "v>" + std::to_string(value) + "</" +
           prefix + "v></" + prefix + "c>";
}

}  // namespace workbook::detail
