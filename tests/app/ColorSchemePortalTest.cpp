// The desktop's light or dark preference read from a stand-in settings portal on a private bus
// started by the test, and followed while the portal changes it: by the window's palette and by
// the pages the reading pane shows, as the browser engine draws them.
#include "app/ColorSchemePortal.h"

#include "AppTestSupport.h"
#include "ItemListTestSupport.h"
#include "app/AppearancePalette.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "app/MainReaderForm.h"
#include "app/ReadingPane.h"
#include "render/BRColorScheme.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/LocalHttpServer.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <zlib.h>

namespace brontle {
namespace {

// A bus daemon of the test's own, listening in a temporary folder; ended with the fixture.
class PrivateBus {
public:
    // Writes a bus configuration into the temporary folder, starts dbus-daemon with it and reads
    // the address the daemon prints as its first line. If the executable is missing, the start
    // takes over 10 seconds or no line arrives, address_ stays empty and the tests skip.
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const std::filesystem::path config = dir_.path() / "bus.conf";
        // The policy of a desktop's session bus: everyone may talk to everyone.
        test::WriteFile(
            config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                    "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                    "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                        dir_.path().string() +
                        "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                        "  </policy>\n</busconfig>\n");
        // --nofork keeps the daemon as this child process, so the destructor can kill it through
        // process_; --print-address=1 sends the address to standard output.
        process_.start(daemon,
                       {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                        QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(10000))
            return;
        // Waits in steps of up to 10 seconds until a whole line can be read, stopping when a wait
        // brings no output.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Every named connection is closed before the daemon goes. The kill happens only while the
    // process still runs.
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill(); // the daemon this fixture started, by its own process handle
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return !address_.isEmpty(); }
    // Each caller gets a connection under its own name, remembered for the destructor. The portal
    // and the reader use different names, so they meet on the bus as two separate clients.
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    test::TempDir dir_;
    QProcess process_;
    QString address_;
    QStringList names_;
};

// The portal's Settings interface: Read answers the colour scheme it holds.
class StandInPortal : public QDBusVirtualObject {
public:
    // scheme is the value Read answers: the tests below treat 1 as dark and 2 as light. reads
    // counts every Read call, including those answered with an error.
    uint scheme = 1;
    int reads = 0;

    // Returns false for anything but Read on the settings interface, leaving such calls to the
    // connection. A Read of any other namespace or key gets a NotFound error reply, yet counts as
    // handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kPortalSettings) ||
            message.member() != QLatin1String("Read"))
            return false;
        ++reads;
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2 || args[0].toString() != QLatin1String(kAppearanceNamespace) ||
            args[1].toString() != QLatin1String(kColorSchemeKey)) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("none")));
            return true;
        }
        // As the portal answers: the value wrapped in a variant twice.
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
        return true;
    }
    // An empty introspection answer: the tests call Read and receive signals directly.
    QString introspect(const QString&) const override { return {}; }

    // Emits SettingChanged from the portal path with the namespace, the colour-scheme key and the
    // value wrapped in one variant. It leaves scheme as it was, so a later Read still answers the
    // old value.
    void change(const QDBusConnection& connection, const QString& nameSpace, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPortalPath),
                                                         QString::fromLatin1(kPortalSettings),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << QString::fromLatin1(kColorSchemeKey)
               << QVariant::fromValue(QDBusVariant(value));
        connection.send(signal);
    }
};

// Runs the event loop in slices of up to 50 ms until done holds or 10 seconds pass. Then it checks
// done once more, so a condition met right at the deadline still counts.
bool WaitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The portal starts with 1, so the reader, built after the portal is registered, reads Dark with
// exactly one Read.
TEST(ColorSchemePortalTest, ThePreferenceIsReadAndFollowedLive) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the portal test";
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(kPortalService)));
    StandInPortal portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(QString::fromLatin1(kPortalPath), &portal));

    TColorSchemePortal reader(bus.connect(QStringLiteral("reader")));
    EXPECT_TRUE(reader.portalAnswered());
    EXPECT_EQ(reader.scheme(), TColorScheme::Dark);
    EXPECT_EQ(portal.reads, 1);

    std::vector<TColorScheme> changes;
    QObject::connect(&reader, &TColorSchemePortal::schemeChanged,
                     [&changes](TColorScheme scheme) { changes.push_back(scheme); });
    // Another namespace's change is not the colour scheme.
    portal.change(portalBus, QStringLiteral("org.gnome.desktop.interface"), 2);
    // Signals arrive in order, so changes holding exactly Light after the first wait shows that
    // the earlier signal of the other namespace was ignored.
    portal.change(portalBus, QString::fromLatin1(kAppearanceNamespace), 2);
    ASSERT_TRUE(WaitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<TColorScheme>{TColorScheme::Light});
    EXPECT_EQ(reader.scheme(), TColorScheme::Light);
    portal.change(portalBus, QString::fromLatin1(kAppearanceNamespace), 0);
    ASSERT_TRUE(WaitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.back(), TColorScheme::NoPreference);
    // The bus keeps a pointer to portal, which is destroyed before portalBus at scope end, so the
    // object is unregistered first.
    portalBus.unregisterObject(QString::fromLatin1(kPortalPath));
}

// Nothing owns the portal's name on this bus, so the reader's Read fails: no answer and no
// preference.
TEST(ColorSchemePortalTest, WithoutAPortalThereIsNoPreference) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the portal test";
    TColorSchemePortal reader(bus.connect(QStringLiteral("reader")));
    EXPECT_FALSE(reader.portalAnswered());
    EXPECT_EQ(reader.scheme(), TColorScheme::NoPreference);
}

// Only the unsigned values 1 and 2 give a scheme. Other numbers and strings give NoPreference. A
// value still inside a DBus variant is unwrapped first, so the last case reads Dark.
TEST(ColorSchemePortalTest, PortalValues) {
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(1u)), TColorScheme::Dark);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(2u)), TColorScheme::Light);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(0u)), TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(7u)), TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(QStringLiteral("dark"))),
              TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant::fromValue(QDBusVariant(1u))), TColorScheme::Dark);
}

// Lightness runs from 0 to 255. Dark must give a dim window with bright text, and Light must
// restore exactly the style's standard window colour.
TEST(ColorSchemePortalTest, TheWindowsPaletteFollowsThePreference) {
    ApplyColorScheme(TColorScheme::Dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
    ApplyColorScheme(TColorScheme::Light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
}

// An explicit Light or Dark beats the desktop's preference, and FollowDesktop passes it through.
// Each setter reapplies the palette at once, whichever of the two changes.
TEST(AppearanceChoiceTest, TheChoiceOverridesTheDesktopAndIsKept) {
    using enum TAppearanceChoice;
    EXPECT_EQ(EffectiveColorScheme(FollowDesktop, TColorScheme::Dark), TColorScheme::Dark);
    EXPECT_EQ(EffectiveColorScheme(FollowDesktop, TColorScheme::NoPreference),
              TColorScheme::NoPreference);
    EXPECT_EQ(EffectiveColorScheme(Light, TColorScheme::Dark), TColorScheme::Light);
    EXPECT_EQ(EffectiveColorScheme(Dark, TColorScheme::Light), TColorScheme::Dark);

    auto dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 100; };
    SetAppearanceChoice(Dark);
    SetDesktopColorScheme(TColorScheme::Light);
    EXPECT_TRUE(dark());
    SetAppearanceChoice(FollowDesktop);
    EXPECT_FALSE(dark());
    SetDesktopColorScheme(TColorScheme::Dark);
    EXPECT_TRUE(dark());
    SetAppearanceChoice(Light);
    EXPECT_FALSE(dark());
    // Puts the global state back to its defaults so later tests start from following a desktop
    // with no preference.
    SetAppearanceChoice(FollowDesktop);
    SetDesktopColorScheme(TColorScheme::NoPreference);

    // The stored choice is read from the isolated folders: FollowDesktop until something is
    // stored.
    test::IsolatedUserFolders folders;
    EXPECT_EQ(StoredAppearanceChoice(), FollowDesktop);
    StoreAppearanceChoice(Dark);
    EXPECT_EQ(StoredAppearanceChoice(), Dark);
}

// The View menu's Appearance submenu holds the three actions in this order. Triggering one checks
// it, unchecks the others, stores the choice and applies the palette.
TEST(AppearanceChoiceTest, TheViewMenuOffersTheThreeChoices) {
    test::TReaderFixture db;
    TMainReaderForm window(std::make_unique<test::TRecordingServices>());
    auto* menu = window.findChild<QMenu*>(QStringLiteral("siAppearance"));
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"&Follow the Desktop", "&Light", "&Dark"}));
    auto* darkAction = window.findChild<QAction*>(QStringLiteral("blbAppearanceDark"));
    ASSERT_NE(darkAction, nullptr);
    darkAction->trigger();
    EXPECT_TRUE(darkAction->isChecked());
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("blbAppearanceFollow"))->isChecked());
    EXPECT_EQ(StoredAppearanceChoice(), TAppearanceChoice::Dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    // Triggering Follow last leaves FollowDesktop stored for the tests that follow.
    window.findChild<QAction*>(QStringLiteral("blbAppearanceFollow"))->trigger();
    EXPECT_EQ(StoredAppearanceChoice(), TAppearanceChoice::FollowDesktop);
}

// A colour the engine computed ("rgb(r, g, b)" or "rgba(r, g, b, a)").
struct TShownColour {
    double red = 0, green = 0, blue = 0;
    bool valid = false;

    // Accepts only "rgb(r, g, b)" or "rgba(r, g, b, a)" with this exact spacing, and ignores the
    // alpha. Any other text, such as "transparent", leaves valid false and the channels 0.
    explicit TShownColour(const QString& text) {
        static const QRegularExpression pattern(
            QStringLiteral(R"(^rgba?\((\d+), (\d+), (\d+)(, [\d.]+)?\)$)"));
        const QRegularExpressionMatch m = pattern.match(text);
        if (!m.hasMatch())
            return;
        red = m.captured(1).toDouble();
        green = m.captured(2).toDouble();
        blue = m.captured(3).toDouble();
        valid = true;
    }
    // Relative luminance, 0 for black to 1 for white.
    double luminance() const {
        // Each 0–255 channel is scaled to 0–1 and linearised. For example, 255 gives 1 and 0 gives
        // 0, so white has luminance 1 and black 0.
        auto channel = [](double value) {
            const double c = value / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
    }
};

// How far apart two colours are for a reader: 1 (the same) to 21 (black on white).
double Contrast(const TShownColour& a, const TShownColour& b) {
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1. The tests ask
    // for at least 7 for text and 4.5 for links.
    const double high = std::max(a.luminance(), b.luminance());
    const double low = std::min(a.luminance(), b.luminance());
    return (high + 0.05) / (low + 0.05);
}

// An item whose feed wrote dark text on a dark box for its own light page.
constexpr const char* kDarkOnDarkBody =
    "<div style=\"background:#000\"><p><font id=\"feed-text\" color=\"#000\">Dark words</font> "
    "and <a id=\"feed-link\" style=\"color:#000\" href=\"http://example.com/\">a link</a>"
    "</p></div>";

// What the engine draws: the page's mark, the page's ground and text, and the item's coloured
// text and link with the ground they show on (the first ancestor with a background of its own).
constexpr const char* kShownColours = R"js((function () {
    function ground(e) {
        for (; e; e = e.parentElement) {
            var c = getComputedStyle(e).backgroundColor;
            if (c !== "rgba(0, 0, 0, 0)" && c !== "transparent")
                return c;
        }
        return "rgb(255, 255, 255)";
    }
    var text = document.getElementById("feed-text") || document.body;
    var link = document.getElementById("feed-link") || document.body;
    return [document.documentElement.getAttribute("data-color-scheme"), ground(document.body),
            getComputedStyle(document.body).color, getComputedStyle(text).color, ground(text),
            getComputedStyle(link).color, ground(link)].join("|");
})())js";

// Zlib-compressed bytes inflated; empty when they are not.
QByteArray Inflate(const QByteArray& packed) {
    // The whole input is handed over at once and the output is collected in 16 KiB chunks while
    // inflate returns Z_OK. Only a stream that reaches Z_STREAM_END is returned, so data that is
    // not zlib or is cut short gives an empty array.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    QByteArray out;
    char chunk[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The fill colour every piece of text of a PDF is drawn in, read from its content streams.
std::vector<TShownColour> TextColoursOfPdf(const QByteArray& pdf) {
    std::vector<TShownColour> inks;
    // Finds each "stream" keyword and skips the CRLF or LF after it. The search then resumes past
    // "endstream", so the "stream" inside that keyword is not taken as a new start.
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at)) {
        qsizetype begin = at + 6;
        if (pdf.mid(begin, 2) == "\r\n")
            begin += 2;
        else if (pdf.mid(begin, 1) == "\n")
            ++begin;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        at = end + 9;
        // Each content stream starts with black as the fill. q pushes a copy of the current fill
        // and Q pops one, never the last. A stream that does not inflate yields no tokens and so
        // no inks.
        std::vector<QString> fills{QStringLiteral("rgb(0, 0, 0)")};
        std::vector<double> operands;
        const QByteArray content = Inflate(pdf.mid(begin, end - begin));
        // simplified() folds all whitespace to single spaces. Numbers pile up as operands until an
        // operator token uses them, and any non-number token clears them.
        for (const QByteArray& token : content.simplified().split(' ')) {
            bool number = false;
            const double value = token.toDouble(&number);
            if (number) {
                operands.push_back(value);
                continue;
            }
            auto channel = [&](std::size_t back) {
                return QString::number(qRound(operands[operands.size() - back] * 255));
            };
            // rg takes three 0–1 operands: "1 0 0.5 rg" gives rgb(255, 0, 128), since 127.5 rounds
            // to 128. g sets one grey level for all three channels.
            if (token == "rg" && operands.size() >= 3)
                fills.back() =
                    QStringLiteral("rgb(%1, %2, %3)").arg(channel(3), channel(2), channel(1));
            else if (token == "g" && !operands.empty())
                fills.back() = QStringLiteral("rgb(%1, %1, %1)").arg(channel(1));
            else if (token == "q")
                fills.push_back(fills.back());
            else if (token == "Q" && fills.size() > 1)
                fills.pop_back();
            else if (token.endsWith("Tj") || token.endsWith("TJ"))
                inks.emplace_back(fills.back());
            operands.clear();
        }
    }
    return inks;
}

struct TPageColours {
    QString mark;
    TShownColour ground, text, feedText, feedGround, feedLink, linkGround;
    // The seven fields come in the order kShownColours joins them. A missing field gives an empty
    // string and so an invalid colour.
    explicit TPageColours(const QStringList& p)
        : mark(p.value(0)), ground(p.value(1)), text(p.value(2)), feedText(p.value(3)),
          feedGround(p.value(4)), feedLink(p.value(5)), linkGround(p.value(6)) {}
    // A ground between luminance 0.05 and 0.7 is neither dark nor light, so waitForPage keeps
    // sampling.
    bool dark() const { return ground.valid && ground.luminance() < 0.05; }
    bool light() const { return ground.valid && ground.luminance() > 0.7; }
};

class DarkReadingPaneTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    // Each test gets one feed titled "Feed" under the tree's Feeds node.
    DarkReadingPaneTest() {
        // Feed content keeps its style attributes: the dark variant must cope with them.
        Options().SetRemoveUnsafeHtml(false);
        feed = db().addFeed("http://feed.example/rss", db().nodeOfType(ntFeeds), "Feed");
    }
    // Undoes the global appearance state the tests change: follow the desktop, no desktop
    // preference, pages unmarked.
    ~DarkReadingPaneTest() override {
        SetAppearanceChoice(TAppearanceChoice::FollowDesktop);
        SetDesktopColorScheme(TColorScheme::NoPreference);
        SetPageColorScheme(TBRColorScheme::Unmarked);
    }

    TReadingPane& pane() { return *window().readingPane(); }

    // Clicks the title cell of the item's row. It is true only once a different page file has been
    // written and shown within 20 seconds, and false at once when the item is not in the list.
    bool display(int id) {
        const QString before = pane().lastPageFile();
        const auto p = list().list().PositionOf(id);
        if (!p)
            return false;
        const int row = list().rows().rowOfPosition(int(*p));
        list().view()->ensureRowVisible(row);
        QTest::mouseClick(list().view()->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(),
                          list().view()->cellRect(row, kColTitle).center());
        return QTest::qWaitFor(
            [&] { return pane().lastPageFile() != before && pane().lastPageShown(); }, 20000);
    }
    // Blocks until the page's callback delivers the result. After 10 seconds without it, it
    // records a failure and returns an invalid QVariant.
    QVariant run(const QString& script) {
        QVariant result;
        bool done = false;
        pane().browser()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            ADD_FAILURE() << "the script did not finish: " << script.toStdString();
        return result;
    }
    TPageColours colours() {
        return TPageColours(run(QString::fromLatin1(kShownColours)).toString().split('|'));
    }
    // Waits until the shown page is drawn dark (or light), and returns what it draws.
    TPageColours waitForPage(bool dark) {
        // last keeps the final sample, so on a timeout the caller checks the page as it was last
        // drawn.
        std::optional<TPageColours> last;
        // A page that never gets there is reported by the caller's checks of what it shows.
        (void)QTest::qWaitFor(
            [&] {
                last.emplace(colours());
                return dark ? last->dark() : last->light();
            },
            10000);
        return *last;
    }
    // The same threshold as the other tests: a window lightness below 100 of 255 counts as dark.
    static bool paletteIsDark() {
        return QApplication::palette().color(QPalette::Window).lightness() < 100;
    }

    int feed = -1;
};

TEST_F(DarkReadingPaneTest, ThePaneSwitchesWithTheDesktopWhileTheWindowRuns) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the portal test";
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(kPortalService)));
    StandInPortal portal;
    // 2 makes the desktop light at start-up, so the first page is drawn light before the switch to
    // dark.
    portal.scheme = 2;
    ASSERT_TRUE(portalBus.registerVirtualObject(QString::fromLatin1(kPortalPath), &portal));
    const QString appearance = QString::fromLatin1(kAppearanceNamespace);

    // As the program starts: the choice, the desktop's preference, then the window.
    TColorSchemePortal reader(bus.connect(QStringLiteral("reader")));
    SetAppearanceChoice(TAppearanceChoice::FollowDesktop);
    SetDesktopColorScheme(reader.scheme());
    // From here on, each change the portal signals reaches the palette and the reading pane
    // through SetDesktopColorScheme.
    QObject::connect(&reader, &TColorSchemePortal::schemeChanged, &SetDesktopColorScheme);
    const int item =
        addItem(feed, {"Dark on dark", DatabaseNow() - 0.1, 0, "", 0, false, kDarkOnDarkBody});
    const int other =
        addItem(feed, {"Another", DatabaseNow() - 0.2, 0, "", 0, false, kDarkOnDarkBody});
    openWindow();
    window().runDeferredStartup();
    selectNodes({feed});
    ASSERT_TRUE(display(item));
    EXPECT_FALSE(paletteIsDark());
    const TPageColours light = waitForPage(false);
    EXPECT_TRUE(light.light()) << light.ground.luminance();
    EXPECT_EQ(light.mark, "light");

    // The desktop turns dark: the window and the page on show follow, without a new page.
    const QString shownPage = pane().lastPageFile();
    portal.change(portalBus, appearance, 1);
    ASSERT_TRUE(WaitUntil(paletteIsDark));
    TPageColours dark = waitForPage(true);
    EXPECT_EQ(pane().lastPageFile(), shownPage);
    EXPECT_EQ(dark.mark, "dark");
    EXPECT_TRUE(dark.dark()) << dark.ground.luminance();
    EXPECT_GE(Contrast(dark.text, dark.ground), 7.0);
    // The feed's black text on its black box reads as the page's text on the page's ground.
    EXPECT_GE(Contrast(dark.feedText, dark.feedGround), 7.0);
    EXPECT_GE(Contrast(dark.feedLink, dark.linkGround), 4.5);

    // Every style has its dark variant, in pages rendered while the desktop is dark too.
    for (const char* style : {"Compact", "High Contrast", "Newspaper", "Classic"}) {
        // Selecting a style writes a new page file, so each style's page is rendered while the
        // desktop is already dark.
        const QString before = pane().lastPageFile();
        pane().selectStyle(QString::fromLatin1(style));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane().lastPageFile() != before && pane().lastPageShown(); }, 20000))
            << style;
        dark = waitForPage(true);
        EXPECT_TRUE(dark.dark()) << style;
        EXPECT_GE(Contrast(dark.text, dark.ground), 7.0) << style;
        EXPECT_GE(Contrast(dark.feedText, dark.feedGround), 7.0) << style;
        EXPECT_GE(Contrast(dark.feedLink, dark.linkGround), 4.5) << style;
    }
    ASSERT_TRUE(display(other));
    EXPECT_TRUE(waitForPage(true).dark());

    // On paper the page is light whatever the screen shows: dark text, never light.
    QByteArray pdf;
    bool printed = false;
    pane().browser()->page()->printToPdf([&](const QByteArray& bytes) {
        pdf = bytes;
        printed = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return printed; }, 20000));
    const std::vector<TShownColour> inks = TextColoursOfPdf(pdf);
    ASSERT_FALSE(inks.empty());
    for (const TShownColour& ink : inks)
        EXPECT_LT(ink.luminance(), 0.3) << ink.red << " " << ink.green << " " << ink.blue;

    // The start page is the program's too.
    const QUrl start(
        QString::fromUtf8(kDefaultHomeAddress.data(), qsizetype(kDefaultHomeAddress.size())));
    pane().navigate(start);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane().browser()->url() == start && pane().pageLoaded(); }, 20000));
    dark = waitForPage(true);
    EXPECT_TRUE(dark.dark()) << dark.ground.luminance();
    EXPECT_GE(Contrast(dark.text, dark.ground), 7.0);

    // A web page is shown as its site made it, on the white its site expects.
    EXPECT_NE(pane().browser()->page()->backgroundColor(), QColor(Qt::white));
    test::LocalHttpServer site;
    site.Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><p>Black on white</p>", "text/html");
    });
    const QUrl web(QString::fromStdString(site.Url("/plain")));
    pane().navigate(web);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane().browser()->url() == web && pane().pageLoaded(); }, 20000));
    EXPECT_EQ(run("document.documentElement.hasAttribute('data-color-scheme')").toBool(), false);
    EXPECT_EQ(pane().browser()->page()->backgroundColor(), QColor(Qt::white));
    // Goes back to the start page so that the switch to light below is measured on a page of the
    // program.
    pane().navigate(start);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pane().browser()->url() == start && pane().pageLoaded(); }, 20000));

    // And back to light.
    portal.change(portalBus, appearance, 2);
    ASSERT_TRUE(WaitUntil([] { return !paletteIsDark(); }));
    const TPageColours back = waitForPage(false);
    EXPECT_TRUE(back.light()) << back.ground.luminance();
    EXPECT_EQ(back.mark, "light");
    EXPECT_GE(Contrast(back.text, back.ground), 7.0);
    portalBus.unregisterObject(QString::fromLatin1(kPortalPath));
}

} // namespace
} // namespace brontle
