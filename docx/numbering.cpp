/*
 * Turns Word's list definitions into the label text of each numbered paragraph. `load` fills the
 * maps of definitions, list instances and styles; `styleList` finds the list place a style gives,
 * and `next` counts a paragraph there and builds its label. Load first, then call `next` once per
 * numbered paragraph in document order, because each counted call advances counters that later
 * labels depend on.
 */
#include "docx/numbering.h"

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>

#include "zipxml/package.h"

namespace docx::detail {

using zipxml::child;
using zipxml::localName;

namespace {

/// Largest unpacked size of the numbering and style parts.
constexpr std::int64_t kMaxDefinitions = std::int64_t(16) << 20;

// The w:val (any prefix) of `node`.
const char* valueOf(pugi::xml_node node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == "val") return a.value();
    return "";
}

// An attribute of `node` by local name.
const char* attributeOf(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local) return a.value();
    return "";
}

// Reads the leading digits and ignores what follows, so "12x" gives 12. Text without a number, or
// a value beyond a million either way, gives `fallback`; the bound also keeps later steps such as
// `start - 1` far from overflow.
int number(const char* text, int fallback = 0) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || n < -1'000'000 || n > 1'000'000) return fallback;
    return int(n);
}

template <typename F>
void forEachChild(pugi::xml_node node, std::string_view local, F&& f) {
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == local) f(c);
}

QString letters(int n, char first) {
    // Word repeats the letter past Z: 27 is AA, 28 is BB.
    if (n < 1) return QString::number(n);
    // For n = 53, 52 / 26 + 1 = 3 repeats and 52 % 26 = 0 picks the first letter: AAA. The cap of
    // 50 keeps a huge number from making a huge label.
    const int times = (n - 1) / 26 + 1;
    return QString(std::min(times, 50), QLatin1Char(char(first + (n - 1) % 26)));
}

}  // namespace

// An empty string and no value differ: "none" adds nothing and the label goes on, while `nullopt`
// makes `next` give up the whole label.
std::optional<QString> formatNumber(int n, const std::string& format) {
    if (format == "decimal" || format == "decimalHalfWidth" || format == "decimalFullWidth" ||
        format == "decimalFullWidth2")
        return QString::number(n);
    if (format == "decimalZero") return n >= 0 && n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
    if (format == "upperLetter") return letters(n, 'A');
    if (format == "lowerLetter") return letters(n, 'a');
    if (format == "none") return QString();
    return std::nullopt;
}

void Numbering::load(const zipxml::Zip& zip, const std::string& numberingPart, const std::string& stylesPart) {
    // Overwrites only what the XML states, so an absent element leaves the value `level` already
    // has.
    auto readLevel = [](pugi::xml_node lvl, Level& level) {
        if (pugi::xml_node n = child(lvl, "start")) level.start = number(valueOf(n), 1);
        if (pugi::xml_node n = child(lvl, "numFmt")) level.format = valueOf(n);
        if (pugi::xml_node n = child(lvl, "lvlText")) level.text = valueOf(n);
        if (pugi::xml_node n = child(lvl, "suff")) level.suffix = valueOf(n);
    };
    if (!numberingPart.empty() && zip.find(numberingPart)) {
        pugi::xml_document doc;
        zipxml::loadXml(zip, numberingPart, kMaxDefinitions, doc);
        pugi::xml_node root = child(doc, "numbering");
        forEachChild(root, "abstractNum", [&](pugi::xml_node an) {
            // A repeated id reaches the same entry, so later levels overwrite earlier ones.
            Abstract& abstract = m_abstracts[number(attributeOf(an, "abstractNumId"), -1)];
            forEachChild(an, "lvl", [&](pugi::xml_node lvl) {
                const int ilvl = number(attributeOf(lvl, "ilvl"), -1);
                // The index goes straight into a fixed array, so levels outside 0 to 8 are dropped
                // here.
                if (ilvl >= 0 && ilvl < kLevels) readLevel(lvl, abstract.levels[size_t(ilvl)]);
            });
        });
        forEachChild(root, "num", [&](pugi::xml_node num) {
            Instance& instance = m_instances[number(attributeOf(num, "numId"), -1)];
            if (pugi::xml_node a = child(num, "abstractNumId")) instance.abstractId = number(valueOf(a), -1);
            forEachChild(num, "lvlOverride", [&](pugi::xml_node o) {
                const int ilvl = number(attributeOf(o, "ilvl"), -1);
                if (ilvl < 0 || ilvl >= kLevels) return;
                if (pugi::xml_node s = child(o, "startOverride"))
                    instance.startOverride[size_t(ilvl)] = number(valueOf(s), 1);
                if (pugi::xml_node lvl = child(o, "lvl")) {
                    // Starts from the defaults, not from the abstract definition: an override
                    // replaces the whole level, and what it omits becomes decimal, start 1, tab.
                    Level level;
                    readLevel(lvl, level);
                    instance.levelOverride[size_t(ilvl)] = level;
                }
            });
        });
    }
    if (!stylesPart.empty() && zip.find(stylesPart)) {
        pugi::xml_document doc;
        zipxml::loadXml(zip, stylesPart, kMaxDefinitions, doc);
        forEachChild(child(doc, "styles"), "style", [&](pugi::xml_node s) {
            Style style;
            if (pugi::xml_node b = child(s, "basedOn")) style.basedOn = valueOf(b);
            if (pugi::xml_node numPr = child(child(s, "pPr"), "numPr")) {
                if (pugi::xml_node n = child(numPr, "numId")) {
                    style.place.numId = number(valueOf(n));
                    // Tells a stated numId of 0 from none at all. A stated 0 stops the search in
                    // `styleList`, so a style can switch off numbering it would inherit.
                    style.hasNumId = true;
                }
                if (pugi::xml_node l = child(numPr, "ilvl")) {
                    style.place.level = number(valueOf(l));
                    style.hasLevel = true;
                }
            }
            m_styles[attributeOf(s, "styleId")] = style;
        });
    }
}

ListPlace Numbering::styleList(const std::string& styleId) const {
    ListPlace place;
    bool numId = false, level = false;
    std::string id = styleId;
    // A chain of based-on styles ends; a loop made by hand is cut short.
    for (int depth = 0; depth < 16 && !(numId && level); ++depth) {
        const auto it = m_styles.find(id);
        if (it == m_styles.end()) break;
        if (!numId && it->second.hasNumId) {
            place.numId = it->second.place.numId;
            numId = true;
        }
        if (!level && it->second.hasLevel) {
            place.level = it->second.place.level;
            level = true;
        }
        id = it->second.basedOn;
    }
    return place;
}

const Numbering::Level& Numbering::level(const Instance& instance, int ilvl) const {
    // `ilvl` must already be within 0 to 8. The result refers into the maps or to the static
    // default, so it is not a copy.
    if (const auto& o = instance.levelOverride[size_t(ilvl)]) return *o;
    static const Level kDefault;
    const auto a = m_abstracts.find(instance.abstractId);
    return a == m_abstracts.end() ? kDefault : a->second.levels[size_t(ilvl)];
}

QString Numbering::next(ListPlace place, QStringList& notes) {
    if (place.numId <= 0) return QString();
    const auto found = m_instances.find(place.numId);
    if (found == m_instances.end() || m_abstracts.find(found->second.abstractId) == m_abstracts.end()) {
        notes << QStringLiteral("自动编号的定义缺失,编号未读入");
        return QString();
    }
    const Instance& instance = found->second;
    const int ilvl = std::clamp(place.level, 0, kLevels - 1);
    // Shared by all instances of one definition, so a second instance continues the count unless
    // it overrides the start.
    Counters& counters = m_counters[instance.abstractId];

    // A list instance that restarts a level does so where it is first used.
    if (!counters.instancesSeen[place.numId]) {
        counters.instancesSeen[place.numId] = true;
        for (int l = 0; l < kLevels; ++l) {
            if (const auto& start = instance.startOverride[size_t(l)]) {
                // One less, because the increment below comes before the label: a start of 5 is
                // stored as 4 and shown as 5.
                counters.value[size_t(l)] = *start - 1;
                counters.started[size_t(l)] = true;
            }
        }
    }
    if (!counters.started[size_t(ilvl)]) {
        counters.value[size_t(ilvl)] = level(instance, ilvl).start - 1;
        counters.started[size_t(ilvl)] = true;
    }
    ++counters.value[size_t(ilvl)];
    // Deeper levels begin again after a shallower paragraph: 1.1, 1.2, 2, then 2.1.
    for (int l = ilvl + 1; l < kLevels; ++l) counters.started[size_t(l)] = false;

    const Level& own = level(instance, ilvl);
    const QString pattern = QString::fromUtf8(own.text.c_str());
    QString label;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1] >= QLatin1Char('1') &&
            pattern[i + 1] <= QLatin1Char('9')) {
            // "%1" means level index 0. With counters 2 and 3, "%1.%2" gives "2.3"; a "%" without
            // a digit from 1 to 9 is copied as it is.
            const int l = pattern[i + 1].unicode() - '1';
            ++i;
            const Level& shown = level(instance, l);
            // A level not yet counted shows its start value, but stays unstarted.
            const int value = counters.started[size_t(l)] ? counters.value[size_t(l)] : shown.start;
            const std::optional<QString> text = formatNumber(value, shown.format);
            if (!text) {
                notes << (shown.format == "bullet" ? QStringLiteral("项目符号未读入")
                                                   : QStringLiteral("自动编号的格式“%1”无法识别,编号未读入")
                                                         .arg(QString::fromUtf8(shown.format.c_str())));
                // The counter has already advanced, so a dropped label still takes up its number.
                return QString();
            }
            label += *text;
        } else {
            label += c;
        }
    }
    // Checked after the loop because bullet text without placeholders passes through it unnoticed.
    if (own.format == "bullet") {
        notes << QStringLiteral("项目符号未读入");
        return QString();
    }
    if (label.isEmpty()) return label;
    if (own.suffix == "space") return label + QLatin1Char(' ');
    if (own.suffix == "nothing") return label;
    return label + QLatin1Char('\t');
}

}  // namespace docx::detail
