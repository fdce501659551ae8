// The Customise dialog on a description of its own: a bar's commands added, moved, removed and
// reset, keys given and taken away with the conflicts shown, each change reported at once.
#include "dialogs/FormCustomise.h"

#include <QImage>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace brontle {
namespace {

// Five commands whose current keys equal their default keys, so nothing differs from its default
// until setKeys; an empty string gives an empty QKeySequence, leaving the last two without keys.
std::vector<TCustomiseCommand> Commands() {
    auto command = [](const char* id, const char* caption, const char* keys) {
        TCustomiseCommand c;
        c.id = QString::fromLatin1(id);
        c.caption = QString::fromLatin1(caption);
        c.keys = c.defaultKeys = QKeySequence(QString::fromLatin1(keys));
        return c;
    };
    return {command("blbRefresh", "Refresh", "F5"),
            command("blbRefreshAll", "Refresh All", "Shift+F5"),
            command("blbSearch", "Search", "Ctrl+E"), command("blbFlagItem", "Flag / Unflag", ""),
            command("blbEmailThis", "E-mail This", "")};
}

// One bar whose entries start as its defaults; "-" is an entry of its own between the two
// commands, and position 3 is what barChanged reports while barEntries takes the index 0.
std::vector<TCustomiseBar> Bars() {
    TCustomiseBar main;
    main.position = 3;
    main.title = "Main Toolbar";
    main.entries = main.defaults = {"blbRefresh", "-", "blbSearch"};
    return {main};
}

// Records every hook call in order, so a test can count the reports and compare the latest one.
struct Reports {
    std::vector<std::pair<int, QStringList>> bars;
    std::vector<std::pair<QString, QKeySequence>> keys;
    TCustomiseHooks hooks() {
        TCustomiseHooks h;
        // The hooks capture this, so each test declares Reports before the form that calls them.
        h.barChanged = [this](int position, const QStringList& entries) {
            bars.emplace_back(position, entries);
        };
        h.keysChanged = [this](const QString& id, const QKeySequence& k) {
            keys.emplace_back(id, k);
        };
        return h;
    }
};

TEST(CustomiseDialog, BarCommandsAreAddedMovedRemovedAndResetEachReportedAtOnce) {
    Reports reports;
    TCustomiseForm form(Commands(), Bars(), reports.hooks());
    EXPECT_EQ(form.windowTitle(), "Customise");
    form.addToBar("blbEmailThis"); // nothing selected on the bar: at the end
    EXPECT_EQ(form.barEntries(0), (QStringList{"blbRefresh", "-", "blbSearch", "blbEmailThis"}));
    ASSERT_EQ(reports.bars.size(), 1u);
    // The report carries the bar's position 3, not its index 0, together with the entries after
    // the change.
    EXPECT_EQ(reports.bars.back(), std::make_pair(3, form.barEntries(0)));
    // blbRefresh is already on the bar, so the entries stay as they were.
    form.addToBar("blbRefresh"); // a command shows once on a bar
    EXPECT_EQ(form.barEntries(0).count("blbRefresh"), 1);
    // Moving index 3 by -3 puts blbEmailThis at index 0 and shifts the other three one place
    // right.
    form.moveInBar(3, -3);
    EXPECT_EQ(form.barEntries(0), (QStringList{"blbEmailThis", "blbRefresh", "-", "blbSearch"}));
    // Index 0 moved by -1 would leave the list, so the order is unchanged.
    form.moveInBar(0, -1); // nowhere to go
    // After the move, index 2 is the "-" entry.
    form.removeFromBar(2);
    EXPECT_EQ(form.barEntries(0), (QStringList{"blbEmailThis", "blbRefresh", "blbSearch"}));
    EXPECT_EQ(reports.bars.back().second, form.barEntries(0));
    // Reset returns the bar to its defaults and reports the restored entries too.
    form.resetBar();
    EXPECT_EQ(form.barEntries(0), (QStringList{"blbRefresh", "-", "blbSearch"}));
    EXPECT_EQ(reports.bars.back().second, form.barEntries(0));
}

TEST(CustomiseDialog, KeysAreGivenTakenAwayAndResetWithTheirConflictsShown) {
    Reports reports;
    TCustomiseForm form(Commands(), Bars(), reports.hooks());
    EXPECT_TRUE(form.conflictText().isEmpty());
    // F5 is already blbRefresh's key, so two commands now hold it.
    form.setKeys("blbFlagItem", QKeySequence("F5"));
    ASSERT_EQ(reports.keys.size(), 1u);
    EXPECT_EQ(reports.keys.back(), std::make_pair(QString("blbFlagItem"), QKeySequence("F5")));
    // Both commands with F5 are named.
    const QString conflicts = form.conflictText();
    EXPECT_TRUE(conflicts.contains("Refresh") && conflicts.contains("Flag / Unflag"))
        << conflicts.toStdString();
    EXPECT_EQ(form.findChild<QLabel*>("lblConflicts")->text(), conflicts);
    // KeyConflicts is checked apart from the form, on a copy whose index 3 (blbFlagItem) has F5:
    // one clash, with the commands named in list order.
    const std::vector<std::pair<QKeySequence, QStringList>> clashes = [&] {
        std::vector<TCustomiseCommand> now = Commands();
        now[3].keys = QKeySequence("F5");
        return KeyConflicts(now);
    }();
    ASSERT_EQ(clashes.size(), 1u);
    EXPECT_EQ(clashes[0].second, (QStringList{"blbRefresh", "blbFlagItem"}));

    // An empty sequence takes F5 from blbRefresh, leaving it on blbFlagItem alone, so no conflict
    // is left.
    form.setKeys("blbRefresh", {});
    EXPECT_TRUE(form.keysOf("blbRefresh").isEmpty());
    EXPECT_TRUE(form.conflictText().isEmpty());
    // Reset gives each command its default keys: blbRefresh gets F5 back and blbFlagItem loses it.
    form.resetKeys();
    EXPECT_EQ(form.keysOf("blbRefresh"), QKeySequence("F5"));
    EXPECT_TRUE(form.keysOf("blbFlagItem").isEmpty());
    // Reset reported the two commands it changed back.
    EXPECT_EQ(reports.keys.size(), 4u);

    // The table lists every bindable command with its keys.
    auto* table = form.findChild<QTableWidget*>("tblKeys");
    ASSERT_NE(table, nullptr);
    // One row for each of the five commands, keyless ones included; row 0 is blbRefresh with its
    // keys in column 1 as native text.
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(table->item(0, 1)->text(), QKeySequence("F5").toString(QKeySequence::NativeText));
}

TEST(CustomiseScreenshot, KeyboardWithAConflict) {
    // Runs only when the variable names the file to write; an empty value skips as well.
    const char* target = std::getenv("BRONTLE_CUSTOMISE_SCREENSHOT");
    if (target == nullptr || *target == '\0')
        GTEST_SKIP() << "set BRONTLE_CUSTOMISE_SCREENSHOT to the PNG file to write";
    Reports reports;
    TCustomiseForm form(Commands(), Bars(), reports.hooks());
    // Ctrl+E is blbSearch's key, so the page shows a conflict.
    form.setKeys("blbFlagItem", QKeySequence("Ctrl+E"));
    // Switches to the second tab of the dialog before it is shown.
    form.findChild<QTabWidget*>("pcCustomise")->setCurrentIndex(1);
    form.show();
    QTest::qWait(500); // laid out and painted
    const QImage picture = form.grab().toImage();
    ASSERT_TRUE(picture.save(QString::fromLocal8Bit(target), "PNG")) << target;
    // Every fifth pixel in both directions is sampled; more than five distinct colours means the
    // grab is not blank or a single colour.
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 5)
        for (int x = 0; x < picture.width(); x += 5)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 5u);
}

} // namespace
} // namespace brontle
