#include "platform/longtext.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace platform {

QString shortened(const QString& text, int maxChars, int maxLines) {
    qsizetype end = qMin(text.size(), qsizetype(maxChars));
    int lines = 1;
    for (qsizetype i = 0; i < end; ++i) {
        if (text[i] == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end == text.size()) return text;
    // Room for the ellipsis, and never half of a surrogate pair.
    if (end == maxChars) --end;
    if (end > 0 && text[end - 1].isHighSurrogate()) --end;
    return text.left(end) + QChar(0x2026);
}

void setLabelText(QLabel* label, const QString& text) {
    const QString shown = shortened(text, kLabelChars, kLabelLines);
    label->setText(shown);
    if (shown.size() == text.size()) {
        label->setToolTip(QString());
        return;
    }
    // Rich text, so that the tooltip wraps instead of running off the screen.
    label->setToolTip(QStringLiteral("<p style=\"white-space:pre-wrap\">") +
                      shortened(text, kTipChars, kTipChars).toHtmlEscaped() + QStringLiteral("</p>"));
}

void setMemoText(QPlainTextEdit* memo, const QString& text) {
    // Most texts have no paragraph that long and go in as they are.
    QString shown;
    qsizetype copied = 0;  // text[0, copied) is in `shown`
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        if (end - start > kMemoParagraphChars) {
            if (shown.isNull()) shown.reserve(text.size() + text.size() / kMemoParagraphChars + 1);
            shown += QStringView(text).mid(copied, start - copied);
            for (qsizetype piece = start; piece < end;) {
                qsizetype next = qMin(end, piece + kMemoParagraphChars);
                if (next < end && text[next].isLowSurrogate()) --next;  // never split a pair
                if (piece > start) shown += QLatin1Char('\n');
                shown += QStringView(text).mid(piece, next - piece);
                piece = next;
            }
            copied = end;
        }
        start = end + 1;
    }
    if (shown.isNull()) {
        memo->setPlainText(text);
        return;
    }
    shown += QStringView(text).mid(copied);
    memo->setPlainText(shown);
}

}  // namespace platform
