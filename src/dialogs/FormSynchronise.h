#pragma once
// The "Synchronise" dialog: how many of an account's latest posts to synchronise.
#include "dialogs/DialogSupport.h"

#include <optional>

class QSpinBox;

namespace brontle {

class TSynchroniseForm : public TBRDialog {
    Q_OBJECT
public:
    explicit TSynchroniseForm(QWidget* parent = nullptr);
    std::string helpTopic() const override { return "synchronisation"; }

    int count() const;
    void setCount(int count);

private:
    QSpinBox* seCount_ = nullptr;
};

// Shows the dialog modally; the number chosen with "OK", nothing on "Cancel".
std::optional<int> AskSynchroniseCount(QWidget* parent);

} // namespace brontle
