// Texts from outside the program (server faults and sync errors, feed addresses and titles,
// version texts of a manifest, addresses of links in web pages) are shown as the text they are:
// markup in them neither renders nor becomes a link a click hands to the desktop.
#include "ItemListTestSupport.h"
#include "app/CommandErrorBoundary.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/FormImport.h"
#include "dialogs/FormUpdateAvailable.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace brontle {
namespace {

const QString kHostile = QStringLiteral("<a href=\"file:///etc/passwd\">x</a>");

// What a person reads of a text shown in this format: rich text shows its words only, and its
// links can be clicked.
QString AsShown(const QString& text, Qt::TextFormat format) {
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString AsShown(const QLabel* label) {
    return label ? AsShown(label->text(), label->textFormat()) : QStringLiteral("(no label)");
}

// Opens a message box through `open` (which may return before the box shows) and reads its
// text as shown; the box is closed after.
QString ShownInMessageBox(const std::function<void()>& open) {
    QString shown = QStringLiteral("(no message box)");
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (seen || !box || !box->isVisible())
            return;
        seen = true;
        shown = AsShown(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        box->close();
    });
    poll.start(10);
    open();
    if (!QTest::qWaitFor([&] { return seen && !QApplication::activeModalWidget(); }, 10000))
        ADD_FAILURE() << "no message box came and went";
    return shown;
}

class OutsideTextTest : public ::testing::Test, protected test::TReaderWindowFixture {};

TEST_F(OutsideTextTest, EveryPlaceShowsMarkupOfOutsideTextsAsText) {
    const int feed = db().addFeed("http://feed.example/rss", db().nodeOfType(ntFeeds), "Feed");
    // A stored address from before addresses were checked, or from another writer.
    SharedConnection()
        .Prepare("UPDATE Feed SET Uri = :Uri WHERE Id = :Id")
        .Bind("Uri", kHostile.toStdString())
        .Bind("Id", feed)
        .Execute();
    openWindow();
    TMainWindowServices& services = this->services();
    test::TempDir temp;

    struct Place {
        const char* name;
        std::function<QString()> shown;
    };
    const Place places[] = {
        {"a message of the window",
         [&] {
             return ShownInMessageBox([&] { services.TMainWindowServices::showMessage(kHostile); });
         }},
        {"a question of the window",
         [&] {
             return ShownInMessageBox([&] {
                 services.TMainWindowServices::askYesNo(kHostile, "Brontle Reader",
                                                        QMessageBox::Question);
             });
         }},
        {"a synchronisation error",
         [&] { return ShownInMessageBox([&] { services.showError(kHostile, "Synchronise"); }); }},
        {"a search message",
         [&] {
             return ShownInMessageBox([&] {
                 services.TMainWindowServices::showSearchMessage(kHostile, "Search Error",
                                                                 QMessageBox::Critical);
             });
         }},
        {"an error of a dialog's OK",
         [&] { return ShownInMessageBox([&] { ShowDialogError(nullptr, FromQ(kHostile)); }); }},
        {"an error that ends a command",
         [&] {
             return ShownInMessageBox(
                 [&] { ReportCommandError(std::runtime_error(FromQ(kHostile)), &window()); });
         }},
        {"the address of a link in a web page, in the status bar",
         [&] {
             window().setBrowserStatusText(kHostile);
             return AsShown(window().findChild<QLabel*>(QStringLiteral("BrowserStatusPanel")));
         }},
        {"a feed's address as the tree's tool tip",
         [&] {
             TFeedTreeModel* model = window().feedTree()->model();
             const QString tip =
                 model->indexOf(model->nodeById(feed)).data(Qt::ToolTipRole).toString();
             return AsShown(tip, Qt::AutoText);
         }},
        {"a feed of the earlier data being imported",
         [&] {
             TImportForm form(temp.str(), Options());
             form.importingLabel()->setText(kHostile);
             return AsShown(form.importingLabel());
         }},
        {"the version an update manifest names",
         [&] {
             TUpdateOffer offer;
             offer.displayVersion = FromQ(kHostile);
             TUpdateAvailableForm form(offer, {}, temp.str(), THttpOptions{});
             return AsShown(form.label());
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const QString shown = place.shown();
        EXPECT_TRUE(shown.contains(kHostile)) << shown.toStdString();
    }
}

} // namespace
} // namespace brontle
