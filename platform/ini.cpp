#include "platform/ini.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace platform {

namespace {

std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

bool sameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString IniFile::decode(const QByteArray& bytes) {
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        QString gbText = gb.decode(data);
        if (!gb.hasError()) return gbText;
    }
    return text;  // neither decodes cleanly: keep UTF-8 with replacement characters
}

IniFile::IniFile(const QString& path) : m_path(path) {
    const QFileInfo info(path);
    m_existed = info.exists();
    if (!m_existed) return;
    if (!info.isFile()) {
        m_readError = QStringLiteral("不是文件");
        return;
    }
    if (info.size() > kMaxFileBytes) {
        m_readError = QStringLiteral("文件过大");
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_readError = file.errorString();
        return;
    }
    const QString text = decode(file.read(kMaxFileBytes));
    m_lines = text.split(QLatin1Char('\n'));
    for (QString& line : m_lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // A final line break leaves an empty last piece that is no line of its own.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty()) m_lines.removeLast();
}

int IniFile::sectionLine(const QString& section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i]);
        if (name && sameName(*name, section.trimmed())) return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const {
    int i = headerLine + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i])) ++i;
    return i;
}

int IniFile::keyLine(int headerLine, const QString& key) const {
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        const QString& line = m_lines[i];
        if (isComment(line)) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (sameName(line.left(eq).trimmed(), key.trimmed())) return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const int header = sectionLine(section);
    if (header < 0) return defaultValue;
    const int line = keyLine(header, key);
    if (line < 0) return defaultValue;
    const QString& text = m_lines[line];
    return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + clean;

    const int header = sectionLine(section);
    if (header < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        return;
    }
    const int line = keyLine(header, key);
    if (line >= 0) {
        m_lines[line] = entry;
        return;
    }
    // Append after the section's last non-blank line, before blank lines that
    // separate it from the next section.
    int at = sectionEnd(header);
    while (at > header + 1 && m_lines[at - 1].trimmed().isEmpty()) --at;
    m_lines.insert(at, entry);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

QString IniFile::text() const {
    QString out;
    for (const QString& line : m_lines) out += line + QLatin1Char('\n');
    return out;
}

bool IniFile::save() {
    m_error.clear();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    const QByteArray bytes = text().toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        m_error = file.errorString();
        return false;
    }
    m_existed = true;
    m_readError.clear();
    return true;
}

}  // namespace platform
