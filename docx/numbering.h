#pragma once

// Word's automatic numbering: the list definitions of numbering.xml, the
// numbering that paragraph styles carry (styles.xml), and the counters that
// turn a numbered paragraph into its label. Internal to the docx library.

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <optional>
#include <string>

#include "zipxml/archive.h"

namespace docx::detail {

constexpr int kLevels = 9;

/// Where a paragraph sits in a numbered list.
struct ListPlace {
    int numId = 0;  ///< 0: not numbered
    int level = 0;
};

class Numbering {
public:
    /// Reads the list definitions from the part `numberingPart` and the
    /// paragraph styles from `stylesPart` of `zip` (an empty name: none).
    /// Throws Error for a damaged or hostile part.
    void load(const zipxml::Zip& zip, const std::string& numberingPart, const std::string& stylesPart);

    /// The list place that the paragraph style `styleId` gives, through the
    /// styles it is based on.
    ListPlace styleList(const std::string& styleId) const;

    /// Counts the next paragraph at `place` and returns its label as Word
    /// shows it, with the text that follows the number (a tab, a blank);
    /// empty when the list shows no number. A format that is not read
    /// (roman, Chinese, bullets, ...) gives no label and a note in `notes`.
    QString next(ListPlace place, QStringList& notes);

private:
    struct Level {
        int start = 1;
        std::string format = "decimal";
        std::string text;
        std::string suffix = "tab";
    };
    struct Abstract {
        std::array<Level, kLevels> levels;
    };
    struct Instance {
        int abstractId = -1;
        std::array<std::optional<int>, kLevels> startOverride{};
        std::array<std::optional<Level>, kLevels> levelOverride{};
    };
    struct Counters {
        std::array<int, kLevels> value{};
        std::array<bool, kLevels> started{};
        std::map<int, bool> instancesSeen;
    };
    struct Style {
        ListPlace place;
        bool hasNumId = false;
        bool hasLevel = false;
        std::string basedOn;
    };

    const Level& level(const Instance& instance, int ilvl) const;

    std::map<int, Abstract> m_abstracts;
    std::map<int, Instance> m_instances;
    std::map<std::string, Style> m_styles;
    std::map<int, Counters> m_counters;  // by abstract definition: lists of one definition count on
};

/// `n` in the numbering format `format` ("decimal", "upperLetter", ...), or
/// nothing for a format that is not read.
std::optional<QString> formatNumber(int n, const std::string& format);

}  // namespace docx::detail
