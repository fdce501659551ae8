#pragma once
// New-item alerts on the desktop: one notification through the freedesktop notification service
// on the session bus (org.freedesktop.Notifications). Without a session bus or a service nothing
// is shown and nothing is reported: an alert is a courtesy, never an error.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace brontle {

inline constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* kNotificationsInterface = "org.freedesktop.Notifications";

// The alert's texts. The summary counts the items ("1 new item", "12 new items"); the body names
// the feeds, one a line, the first few only. Titles come from feeds: where the service reads the
// body as markup they are escaped, so a title is always shown as the text it is.
QString NewItemsSummary(int count);
QString NewItemsBody(const QStringList& feedTitles, bool markup);
// A keyword alert's texts: "Rule alert: 1 item"; the body names the items, the first few only.
QString KeywordAlertSummary(int count);
QStringList KeywordAlertLines(const QStringList& itemTitles);
inline constexpr int kAlertTitlesShown = 8;

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    // On the user's session bus, reached only when the first alert is due.
    explicit TDesktopNotifier(QObject* parent = nullptr);
    // On another bus (tests run a private one).
    void setBus(const QDBusConnection& bus);

    // Sends the alert without waiting for the service; returns at once.
    void notifyNewItems(int count, const QStringList& feedTitles);
    // A keyword alert: the new items a rule asked to be told about, named by their titles.
    void notifyKeywordAlert(const QStringList& itemTitles);

signals:
    // The service took the alert (its id), for whoever wants to know.
    void delivered(uint id);

private:
    QDBusConnection bus();
    // Asks the service whether it reads markup, then sends.
    void notify(const QString& summary, const QStringList& lines);
    void send(const QString& summary, const QStringList& titles, bool markup);

    std::optional<QDBusConnection> bus_;
};

} // namespace brontle
