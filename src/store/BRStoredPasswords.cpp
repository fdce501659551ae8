#include "store/BRStoredPasswords.h"

#include "platform/BRSecrets.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"

namespace brontle {

TUnreadablePasswords FindUnreadablePasswords() {
    return FindUnreadablePasswords(SharedConnection());
}

TUnreadablePasswords FindUnreadablePasswords(Connection& connection) {
    TUnreadablePasswords found;
    found.proxy = Options().IsStoredPasswordUnreadable(OptionId::CustomProxyPassword);
    Statement q = connection.Prepare(
        "SELECT Id, FeedPassword FROM Feed WHERE TRIM(COALESCE(FeedPassword, '')) <> '' "
        "ORDER BY Id");
    while (q.Step())
        if (IsUnreadableStoredPassword(q.Text(1)))
            found.feedIds.push_back(static_cast<int>(q.Int(0)));
    return found;
}

std::string DescribeUnreadablePasswords(const TUnreadablePasswords& found, Connection& connection) {
    if (found.empty())
        return {};
    std::string places;
    if (found.proxy)
        places = "the proxy password";
    if (!found.feedIds.empty()) {
        if (!places.empty())
            places += "; ";
        places +=
            found.feedIds.size() == 1 ? "the password of the feed " : "the passwords of the feeds ";
        Statement title = connection.Prepare(
            "SELECT CASE WHEN COALESCE(UserEditedTitle, '') <> '' THEN UserEditedTitle "
            "ELSE COALESCE(Title, '') END FROM Feed WHERE Id = :Id");
        for (size_t i = 0; i < found.feedIds.size(); ++i) {
            title.Bind("Id", found.feedIds[i]);
            std::string name = title.Step() ? title.Text(0) : std::string();
            title.Reset();
            if (name.empty())
                name = "#" + std::to_string(found.feedIds[i]);
            places += (i ? ", \"" : "\"") + name + "\"";
        }
    }
    std::string message(kPasswordMustBeEnteredAgain);
    if (!message.empty() && message.back() == '.')
        message.pop_back();
    return message + " (" + places + ").";
}

} // namespace brontle
