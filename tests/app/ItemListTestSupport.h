#pragma once
// A whole reader window over a prepared database, for the item list and reading pane tests: its
// services answer questions from a queue and record messages and subscriptions instead of
// showing anything.
#include "AppTestSupport.h"
#include "app/MainReaderForm.h"
#include "app/MainWindowServices.h"

#include <QStringList>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace brontle {
class TItemListPane;
}

namespace brontle::test {

class TWindowServices : public TMainWindowServices {
public:
    std::deque<bool> answers; // for askYesNo, in order; none left answers No
    QStringList questions;
    QStringList messages;
    QStringList subscribed;

    bool askYesNo(const QString& text, const QString&, QMessageBox::Icon) override;
    void showMessage(const QString& text) override { messages << text; }
    void addSubscription(const QString& address) override { subscribed << address; }
};

struct TItemSpec {
    TItemSpec(std::string title = {}, double published = 0, int status = 0, std::string author = {},
              int flag = 0, bool enclosures = false, std::string description = {},
              std::string permalink = {})
        : title(std::move(title)), published(published), status(status), author(std::move(author)),
          flag(flag), enclosures(enclosures), description(std::move(description)),
          permalink(std::move(permalink)) {}
    std::string title;
    double published; // store date-time; 0 = now
    int status;
    std::string author; // empty: none (null)
    int flag;
    bool enclosures;
    std::string description;
    std::string permalink;
};

class TReaderWindowFixture {
public:
    TReaderWindowFixture();
    ~TReaderWindowFixture();

    TReaderFixture& db() { return db_; }
    // Makes the window (once the database is prepared); sized so about 20 rows show.
    TMainReaderForm& openWindow();
    TMainReaderForm& window() { return *window_; }
    TWindowServices& services() { return *services_; }
    TItemListPane& list();

    int addItem(int feedId, const TItemSpec& item);
    // Selects these tree nodes (the first one focused), which fills the list.
    void selectNodes(std::initializer_list<int> ids);
    long long statusOf(int itemId) const;

private:
    TReaderFixture db_;
    TWindowServices* services_ = nullptr;
    std::unique_ptr<TMainReaderForm> window_;
};

} // namespace brontle::test
