/*
 * Builds a mailto: address from quoted items. Titles have their HTML decoded and are cut to 100
 * characters; descriptions become plain text and are cut to 200. Every line break is CRLF. The
 * subject and the body are percent-encoded whole before the URL is parsed.
 */
#include "app/EmailThis.h"

#include "retrieval/BRHtmlText.h"

#include <QTextDocumentFragment>

namespace brontle {

namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kSeparator[] = "---------------------------------";

// The first `count` characters, never splitting a character outside the basic plane.
QString Cut(const QString& text, qsizetype count) {
    // If the last kept unit is a high surrogate, one fewer is kept: a count of 100 with a pair at
    // positions 99 and 100 keeps 99.
    if (text.size() <= count)
        return text;
    if (count > 0 && text[count - 1].isHighSurrogate())
        --count;
    return text.left(count);
}

QString DecodedTitle(const QString& title) {
    return QTextDocumentFragment::fromHtml(title).toPlainText();
}

} // namespace

QUrl EmailThisAddress(const std::vector<TQuotedItem>& items) {
    const QString breakText = QLatin1String(kLineBreak);
    QString subject;
    QString body;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TQuotedItem& item = items[i];
        const QString title = Cut(DecodedTitle(item.title), 100);
        // An empty list gives an empty subject and an empty body.
        if (i == 0)
            subject = title;
        body += breakText + breakText + QLatin1String(kSeparator) + breakText + title + breakText +
                breakText;
        if (!item.description.isEmpty())
            body +=
                Cut(QString::fromStdString(HtmlToPlainText(item.description.toStdString())), 200);
        if (!item.permalink.isEmpty())
            body += breakText + breakText + item.permalink;
    }
    const QByteArray address = "mailto:?subject=" + QUrl::toPercentEncoding(subject) +
                               "&body=" + QUrl::toPercentEncoding(body);
    // StrictMode accepts this because every variable part has been percent-encoded.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

} // namespace brontle
