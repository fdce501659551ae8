#pragma once
// What the node dialogs share: text conversion between the core's UTF-8 and Qt, the date text of
// the dialogs, the feed validator's address, the help topics behind F1 and the base class that
// gives every dialog its fixed border and its F1 key.
#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace brontle {

inline QString ToQ(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQ(const QString& text) {
    return text.toStdString();
}

// A date-time of the store (days since 30 December 1899, local time) as the user's locale writes
// a date with a time. A zero time is a feed that was never checked or scheduled: empty text.
std::string DialogDateTimeText(double dateTime);

// The text encoded as an HTML form does: a blank becomes "+", letters, digits and
// ! $ ' ( ) * - . @ _ stay, every other byte becomes "%" and two lower-case hex digits.
std::string FormEncode(std::string_view text);

// The online feed validator's check page for an address.
inline constexpr std::string_view kFeedValidatorCheckPage =
    "https://validator.w3.org/feed/check.cgi";
std::string FeedValidatorAddress(std::string_view feedAddress);

// The help window belongs to the program, which the dialogs do not link: it hands them a way to
// open a topic. Until it does, F1 in a dialog does nothing.
using HelpTopicOpener = std::function<void(QWidget* from, std::string_view topic)>;
void SetHelpTopicOpener(HelpTopicOpener opener);
// Opens the help on a topic (an index keyword of the help, "folder, properties").
void OpenHelpTopic(std::string_view topic, QWidget* from = nullptr);
// The file name a topic's page has ("folder, properties" -> "folder-properties.html").
std::string HelpTopicFileName(std::string_view topic);

// Shows an error of a store operation to the user; the dialogs report through this so that the
// dialog stays open with everything the user typed.
using DialogErrorReporter = std::function<void(QWidget* parent, const std::string& message)>;
void ShowDialogError(QWidget* parent, const std::string& message);

// What the caller takes into its tree node after a properties dialog.
struct TNodePropertiesResult {
    bool applied = false;        // Apply or OK saved the row
    std::string userEditedTitle; // the node's user title as saved
    std::string uri;             // the address as saved (feeds)
    int displayOption = 0;       // folders
};

// A modal dialog with a fixed border that opens its help topic on F1.
class TBRDialog : public QDialog {
    Q_OBJECT
public:
    explicit TBRDialog(QWidget* parent = nullptr);
    // The help topic for the dialog as it is shown now.
    virtual std::string helpTopic() const = 0;

    // Errors of OK and Apply go here; by default a message box.
    void setErrorReporter(DialogErrorReporter reporter) { reportError_ = std::move(reporter); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Fixes the size at the layout's size hint (the dialog border cannot be dragged).
    void fixSize();
    // Runs an action of OK or Apply; an error is reported and false returned.
    bool runReportingErrors(const std::function<void()>& action);

private:
    DialogErrorReporter reportError_;
};

} // namespace brontle
