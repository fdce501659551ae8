/*
 * Helpers behind the node dialogs: locale text for store date-times, form encoding for the feed
 * validator's address, help page names from topics, and routing of F1 to a help opener that the
 * program installs in a function-local static. TBRDialog turns off the size grip and the
 * context-help title button and handles an unmodified F1 itself. It runs OK and Apply actions so
 * that an exception becomes a reported message and a false result.
 */
#include "dialogs/DialogSupport.h"

#include "dialogs/PlainText.h"

#include <QDate>
#include <QDateTime>
#include <QKeyEvent>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QTime>

#include <cmath>

namespace brontle {

std::string DialogDateTimeText(double dateTime) {
    if (dateTime == 0 || !std::isfinite(dateTime))
        return {};
    // Negative day counts lie before 1899-12-30 with a positive time fraction (the old
    // convention of the format), so the fraction is taken from the absolute value.
    double whole = std::trunc(dateTime);
    // Example: -1.25 gives whole -1 and fraction 0.25, so 29 December 1899 at 06:00.
    double fraction = std::fabs(dateTime - whole);
    qint64 ms = std::llround(fraction * 86400000.0);
    // A fraction that rounds up to a full day would be an invalid time of day, so it is held at
    // 23:59:59.999.
    if (ms >= 86400000)
        ms = 86400000 - 1;
    QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(whole));
    QDateTime when(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    return FromQ(QLocale::system().toString(when, QLocale::ShortFormat));
}

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    // Bytes are taken unsigned so that those from 0x80 up index the hex table correctly: "a b/c"
    // becomes "a+b%2fc".
    for (unsigned char c : text) {
        bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::string FeedValidatorAddress(std::string_view feedAddress) {
    return std::string(kFeedValidatorCheckPage) + "?url=" + FormEncode(feedAddress);
}

std::string HelpTopicFileName(std::string_view topic) {
    std::string name;
    for (char c : topic) {
        if (c == ',')
            continue;
        // Runs of blanks collapse into one hyphen and a leading blank adds none.
        if (c == ' ') {
            if (!name.empty() && name.back() != '-')
                name += '-';
            continue;
        }
        name += c;
    }
    return name + ".html";
}

namespace {
HelpTopicOpener& TopicOpener() {
    // A function-local static, so it exists from the first use regardless of initialization order.
    static HelpTopicOpener opener;
    return opener;
}
} // namespace

void SetHelpTopicOpener(HelpTopicOpener opener) {
    TopicOpener() = std::move(opener);
}

void OpenHelpTopic(std::string_view topic, QWidget* from) {
    // Nothing happens until SetHelpTopicOpener has stored a non-empty function.
    if (const HelpTopicOpener& opener = TopicOpener())
        opener(from, topic);
}

void ShowDialogError(QWidget* parent, const std::string& message) {
    ShowPlainMessage(parent, QMessageBox::Critical, QStringLiteral("Brontle Reader"), ToQ(message));
}

TBRDialog::TBRDialog(QWidget* parent) : QDialog(parent) {
    setSizeGripEnabled(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void TBRDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        OpenHelpTopic(helpTopic(), this);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TBRDialog::fixSize() {
    if (layout())
        layout()->setSizeConstraint(QLayout::SetFixedSize);
}

bool TBRDialog::runReportingErrors(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        if (reportError_)
            reportError_(this, e.what());
        else
            ShowDialogError(this, e.what());
        return false;
    }
}

} // namespace brontle
