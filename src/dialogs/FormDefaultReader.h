#pragma once
// The question at start-up when another program (or none) opens feed: links: make Brontle Reader
// the default? The check box stops the question at later starts, whatever the answer.
#include "dialogs/DialogSupport.h"

#include <functional>
#include <string>

class QCheckBox;
class QPushButton;

namespace brontle {

inline constexpr const char* kDefaultReaderQuestion =
    "Brontle Reader is not your default feed reader. Would you like to make it the default?";

class TDefaultReaderForm : public TBRDialog {
    Q_OBJECT
public:
    // `programPath` is what "Yes" registers as the handler of feed: links.
    explicit TDefaultReaderForm(std::string programPath, QWidget* parent = nullptr);
    std::string helpTopic() const override { return "options"; }

    // "Yes": stores the check box, registers the program and closes; false (the dialog stays
    // open, the error reported) when the registration could not be written.
    bool answerYes();
    // "No", and closing the question any other way: stores the check box and closes.
    void answerNo();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    std::string programPath_;
    QCheckBox* cbCheckDefault_ = nullptr;
    QPushButton* btnYes_ = nullptr;
    QPushButton* btnNo_ = nullptr;
    bool answered_ = false;
};

// Asks modally; true when the program was registered.
bool ShowDefaultReaderDialog(QWidget* parent, const std::string& programPath);

} // namespace brontle
