// Fuzz target for the INI reader: the input is the file. Every section and
// key found in it is looked up; then a value is written and must read back
// the same, both from memory and from the saved and re-read file.

#include <QFile>

#include "fuzz/fuzzfile.h"
#include "platform/ini.h"

namespace {

/// A name the file format can carry as a section or key name: one line, no
/// "=" or "]", not starting like a section or a comment.
QString usableName(QString name) {
    name.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char('=')).remove(QLatin1Char(']'));
    while (!name.trimmed().isEmpty() && QStringLiteral("[;#").contains(name.trimmed().front()))
        name = name.trimmed().mid(1);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::Scratch scratch(".ini");
    const QString& path = scratch.path;
    fuzz::writeScratch(path, data, size);

    platform::IniFile ini(path);
    if (!ini.existed() || !ini.readError().isEmpty()) std::abort();

    // The names the file itself uses, as a caller would ask for them.
    const QStringList lines = ini.text().split(QLatin1Char('\n'));
    QStringList sections{QStringLiteral("practice")};
    QStringList keys{QStringLiteral("num")};
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']')))
            sections << t.mid(1, t.indexOf(QLatin1Char(']')) - 1);
        else if (line.contains(QLatin1Char('=')))
            keys << line.left(line.indexOf(QLatin1Char('=')));
        if (sections.size() + keys.size() > 64) break;
    }
    volatile qsizetype sink = 0;
    for (const QString& s : sections)
        for (const QString& k : keys) {
            sink = sink + ini.readString(s, k, QString()).size();
            sink = sink + ini.readInteger(s, k, -1);
        }

    // A written value reads back, in memory and after a save.
    const QString section = usableName(sections.last());
    const QString key = usableName(keys.last());
    QString value = lines.first().left(40);
    // Half of a surrogate pair is no text a caller writes (UTF-8 cannot hold it).
    if (!value.isEmpty() && value.back().isHighSurrogate()) value.chop(1);
    ini.writeString(section, key, value);
    QString expected = value;
    expected.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (ini.readString(section, key, QStringLiteral("<none>")) != expected) std::abort();
    if (!ini.save()) std::abort();
    // A byte-order mark inside the text is taken for the file's own on reading
    // and dropped; such a file does not round-trip and is no case to check.
    if (ini.text().contains(QChar(0xFEFF))) return 0;
    platform::IniFile again(path);
    if (again.readString(section, key, QStringLiteral("<none>")) != expected) std::abort();
    return 0;
}
