#include "platform/BRKeyring.h"

#include "common/BRHandle.h"

#include <cstdlib>
#include <cstring>
#include <libsecret/secret.h>
#include <mutex>
#include <sys/stat.h>

namespace brontle {

namespace {

constexpr const char* kServiceName = "org.freedesktop.secrets";
constexpr const char* kDefaultCollection = "default";
// A keyring that owns its name but does not answer within this time is treated as absent.
constexpr int kCallTimeoutMs = 5000;

using ErrorHandle = UniqueHandle<GError, g_error_free>;
using TextHandle = UniqueHandle<gchar, g_free>;
using VariantHandle = UniqueHandle<GVariant, g_variant_unref>;
using AttributesHandle = UniqueHandle<GHashTable, g_hash_table_unref>;
using ValueHandle = UniqueHandle<SecretValue, secret_value_unref>;
template <typename T>
using ObjectHandle = UniqueHandle<T, [](T* object) { g_object_unref(object); }>;
using ItemList = UniqueHandle<GList, [](GList* list) { g_list_free_full(list, g_object_unref); }>;

const SecretSchema& PasswordSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.brontle.Reader.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"id", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// libsecret's calls are blocking and each brings its own main context; one at a time keeps
// the refresh threads and the window from opening sessions side by side.
std::mutex& KeyringMutex() {
    static std::mutex mutex;
    return mutex;
}

// The session bus address without starting a bus: GLib would otherwise try `dbus-launch` when
// neither the variable nor the runtime folder's socket is there. An empty variable means "none".
std::optional<std::string> SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return *address ? std::optional<std::string>(address) : std::nullopt;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return std::nullopt;
    TextHandle escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

// A connection to the session bus of this check alone, so that asking whether a keyring runs
// never starts one (libsecret's own calls may ask the bus to start the service).
ObjectHandle<GDBusConnection> ConnectToSessionBus() {
    auto address = SessionBusAddress();
    if (!address)
        return nullptr;
    GError* error = nullptr;
    ObjectHandle<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    ErrorHandle owned(error);
    return connection;
}

bool ServiceIsRunning(GDBusConnection* connection) {
    GError* error = nullptr;
    VariantHandle reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error));
    ErrorHandle owned(error);
    gboolean running = FALSE;
    if (reply)
        g_variant_get(reply.get(), "(b)", &running);
    return running;
}

// A main context of the session's own, the thread's default while the session lasts. GDBus
// hands the last references of a finished proxy (its signal subscriptions) to the context it
// was made in; nothing else would ever run them, and the shared bus connection would then live
// on, closed, after its bus is gone. Ending the session runs them.
class SessionContext {
public:
    SessionContext() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
    }
    ~SessionContext() {
        g_main_context_pop_thread_default(context_);
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_unref(context_);
    }
    SessionContext(const SessionContext&) = delete;
    SessionContext& operator=(const SessionContext&) = delete;

private:
    GMainContext* context_;
};

// One conversation with the keyring: the connection, the service on it and, when there is one,
// the default collection.
class KeyringSession {
public:
    KeyringSession() {
        connection_ = ConnectToSessionBus();
        if (!connection_ || !ServiceIsRunning(connection_.get()))
            return;
        // libsecret's service rides on GLib's shared session connection; that one would end
        // the process with SIGTERM when the bus goes away, so it is told not to. Nothing here
        // keeps it past the session: the next session connects to the bus as it is then.
        GError* error = nullptr;
        service_.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE,
                                                nullptr, &error));
        ErrorHandle serviceError(error);
        if (service_)
            g_dbus_connection_set_exit_on_close(
                g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get())), FALSE);
        if (!service_)
            return;
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service_.get()), kCallTimeoutMs);
        error = nullptr;
        collection_.reset(secret_collection_for_alias_sync(
            service_.get(), kDefaultCollection, SECRET_COLLECTION_NONE, nullptr, &error));
        ErrorHandle collectionError(error);
    }
    ~KeyringSession() {
        collection_.reset();
        service_.reset();
        if (connection_)
            g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    KeyringState State() const {
        if (!collection_)
            return KeyringState::Absent;
        return secret_collection_get_locked(collection_.get()) ? KeyringState::Locked
                                                               : KeyringState::Open;
    }

    KeyringEntry Read(const std::string& id) {
        KeyringEntry entry;
        if (!service_)
            return entry;
        AttributesHandle attributes(
            secret_attributes_build(&PasswordSchema(), "id", id.c_str(), nullptr));
        GError* error = nullptr;
        // Without SECRET_SEARCH_UNLOCK: a locked entry is reported, never unlocked by a prompt.
        ItemList items(secret_service_search_sync(
            service_.get(), &PasswordSchema(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
            &error));
        ErrorHandle owned(error);
        if (error)
            return entry;
        entry.state = KeyringState::Open;
        for (GList* at = items.get(); at; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            if (secret_item_get_locked(item)) {
                entry.state = KeyringState::Locked;
                continue;
            }
            ValueHandle value(secret_item_get_secret(item));
            if (!value)
                continue;
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            entry.state = KeyringState::Open;
            entry.secret = std::string(bytes, length);
            return entry;
        }
        return entry;
    }

    bool Store(const std::string& id, std::string_view secret, const std::string& label) {
        if (State() != KeyringState::Open)
            return false;
        AttributesHandle attributes(
            secret_attributes_build(&PasswordSchema(), "id", id.c_str(), nullptr));
        ValueHandle value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
        GError* error = nullptr;
        const gboolean stored =
            secret_service_store_sync(service_.get(), &PasswordSchema(), attributes.get(),
                                      g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection_.get())),
                                      label.c_str(), value.get(), nullptr, &error);
        ErrorHandle owned(error);
        if (!stored)
            return false;
        KeyringEntry back = Read(id);
        return back.secret && *back.secret == secret;
    }

    bool Remove(const std::string& id) {
        if (!service_)
            return false;
        AttributesHandle attributes(
            secret_attributes_build(&PasswordSchema(), "id", id.c_str(), nullptr));
        GError* error = nullptr;
        ItemList items(secret_service_search_sync(service_.get(), &PasswordSchema(),
                                                  attributes.get(), SECRET_SEARCH_ALL, nullptr,
                                                  &error));
        ErrorHandle owned(error);
        if (error)
            return false;
        bool gone = true;
        for (GList* at = items.get(); at; at = at->next) {
            auto* item = static_cast<SecretItem*>(at->data);
            GError* deleteError = nullptr;
            // Deleting a locked entry would ask for the keyring's password: it stays.
            if (secret_item_get_locked(item) ||
                !secret_item_delete_sync(item, nullptr, &deleteError))
                gone = false;
            ErrorHandle ownedDelete(deleteError);
        }
        return gone;
    }

private:
    SessionContext context_; // first made, last gone
    ObjectHandle<GDBusConnection> connection_;
    ObjectHandle<SecretService> service_;
    ObjectHandle<SecretCollection> collection_;
};

} // namespace

KeyringState KeyringStatus() {
    std::lock_guard lock(KeyringMutex());
    return KeyringSession().State();
}

bool KeyringStore(const std::string& id, std::string_view secret, const std::string& label) {
    std::lock_guard lock(KeyringMutex());
    return KeyringSession().Store(id, secret, label);
}

KeyringEntry KeyringRead(const std::string& id) {
    std::lock_guard lock(KeyringMutex());
    return KeyringSession().Read(id);
}

bool KeyringRemove(const std::string& id) {
    std::lock_guard lock(KeyringMutex());
    return KeyringSession().Remove(id);
}

} // namespace brontle
