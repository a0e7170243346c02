// NetworkManager over sd-bus on the system bus. sd-bus honours DBUS_SYSTEM_BUS_ADDRESS, which
// the tests point at a private bus.
#include <systemd/sd-bus.h>

#include <cstring>
#include <map>

#include "scheduler/RasLibrary.h"

namespace pernoly {

namespace {

constexpr const char* kNmName = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
// Five seconds in microseconds, the unit sd_bus_call takes. Call() applies it to what it sends;
// the property reads and NameHasOwner run with the default limit of sd-bus.
constexpr uint64_t kCallTimeoutUsec = 5 * 1000 * 1000;

// Owns the connection until the scope ends. sd-bus accepts null here, so a failed open needs no
// special case. Callers declare it before their messages, so that it is destroyed after them.
struct Bus {
    sd_bus* bus = nullptr;
    ~Bus() { sd_bus_flush_close_unref(bus); }
};
struct Message {
    sd_bus_message* m = nullptr;
    ~Message() { sd_bus_message_unref(m); }
};
struct Error {
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ~Error() { sd_bus_error_free(&e); }
};

// Prefers the text that came with a D-Bus error. It is null when the failure was a local one, such
// as a reply that did not parse; then the errno in r is put into words. sd-bus returns it negated,
// so -22 is read as 22.
std::string Reason(int r, const Error& err) {
    if (err.e.message) return err.e.message;
    return std::strerror(r < 0 ? -r : r);
}

// Calls a method without arguments, with a time limit of its own.
int Call(sd_bus* bus, const char* path, const char* iface, const char* method, Message& reply, Error& err) {
    Message call;
    int r = sd_bus_message_new_method_call(bus, &call.m, kNmName, path, iface, method);
    if (r >= 0) r = sd_bus_call(bus, call.m, kCallTimeoutUsec, &err.e, &reply.m);
    return r;
}

// Appends the paths of an array. read_basic answers above 0 for an element, 0 at the end and below
// 0 on an error, so r tells after the loop how it ended. The pointer belongs to the message, which
// is why the path is copied.
int ReadObjectPaths(sd_bus_message* m, std::vector<std::string>& out) {
    int r = sd_bus_message_enter_container(m, 'a', "o");
    if (r < 0) return r;
    const char* path = nullptr;
    while ((r = sd_bus_message_read_basic(m, 'o', &path)) > 0) out.emplace_back(path);
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

// The string entries of the settings map a{sa{sv}} that the check needs.
int ReadSettings(sd_bus_message* m, NmConnection& c) {
    // With {"connection": {"id": "Office", "type": "gsm"}} the outer loop reads the group
    // "connection", and the inner one sets c.id to "Office" and c.type to "gsm". Fields whose key
    // does not occur keep their value. A container has to be read to its end before it can be
    // left, innermost first.
    int r = sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* group = nullptr;
        if ((r = sd_bus_message_read_basic(m, 's', &group)) < 0) return r;
        if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
        while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            if ((r = sd_bus_message_read_basic(m, 's', &key)) < 0) return r;
            // Stays null for a setting that is not wanted. The group counts too: "type" under
            // "connection" and under "bluetooth" go to different fields.
            std::string* target = nullptr;
            if (std::strcmp(group, "connection") == 0 && std::strcmp(key, "id") == 0) target = &c.id;
            if (std::strcmp(group, "connection") == 0 && std::strcmp(key, "type") == 0) target = &c.type;
            if (std::strcmp(group, "bluetooth") == 0 && std::strcmp(key, "type") == 0)
                target = &c.bluetoothType;
            const char* contents = nullptr;
            char type = 0;
            // contents is the signature inside the variant. It has to be known first, since
            // entering with "s" fails on a variant of another type.
            if ((r = sd_bus_message_peek_type(m, &type, &contents)) < 0) return r;
            // A wanted key whose value is not a string is skipped like an unwanted one. The skip
            // is needed because the entry can be left only once its value is consumed.
            if (target && contents && std::strcmp(contents, "s") == 0) {
                const char* text = nullptr;
                if ((r = sd_bus_message_enter_container(m, 'v', "s")) < 0) return r;
                if ((r = sd_bus_message_read_basic(m, 's', &text)) < 0) return r;
                if ((r = sd_bus_message_exit_container(m)) < 0) return r;
                *target = text;
            } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
                return r;
            }
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        }
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

class CSystemBusNetworkManager : public INetworkManagerSource {
public:
    bool Running() override {
        Bus bus;
        if (sd_bus_open_system(&bus.bus) < 0) return false;
        Error err;
        Message reply;
        // Asks the bus daemon, not NetworkManager, so the question does not start the service.
        int r = sd_bus_call_method(bus.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "NameHasOwner", &err.e, &reply.m, "s", kNmName);
        // sd-bus writes a "b" as an int, so a bool would be too small.
        int owned = 0;
        return r >= 0 && sd_bus_message_read(reply.m, "b", &owned) >= 0 && owned;
    }

    bool Connections(std::vector<NmConnection>& out, std::string& error) override {
        Bus bus;
        std::vector<std::string> paths;
        auto list = [](sd_bus* b, Message& reply, Error& err) {
            return Call(b, kSettingsPath, "org.freedesktop.NetworkManager.Settings", "ListConnections", reply,
                        err);
        };
        if (!Paths(bus, paths, error, list)) return false;
        for (const auto& path : paths) {
            // One connection whose settings cannot be read fails the whole request; those read
            // before it are then already in out.
            NmConnection c;
            if (!Settings(bus.bus, path, c, error)) return false;
            out.push_back(c);
        }
        return true;
    }

    bool ActiveConnections(std::vector<NmActiveConnection>& out, std::string& error) override {
        Bus bus;
        std::vector<std::string> paths;
        auto list = [](sd_bus* b, Message& reply, Error& err) {
            return sd_bus_get_property(b, kNmName, kNmPath, "org.freedesktop.NetworkManager",
                                       "ActiveConnections", &err.e, &reply.m, "ao");
        };
        if (!Paths(bus, paths, error, list)) return false;
        // An active connection can end between the list and these reads, so a failure drops just
        // this one and the result is still true. The state comes from the active object, the id
        // and type from the settings object its Connection property names.
        for (const auto& path : paths) {
            NmActiveConnection a;
            Error err;
            Message state, connection;
            int r = sd_bus_get_property(bus.bus, kNmName, path.c_str(), kActiveIface, "State", &err.e,
                                        &state.m, "u");
            if (r < 0 || sd_bus_message_read(state.m, "u", &a.state) < 0) continue;  // gone meanwhile
            r = sd_bus_get_property(bus.bus, kNmName, path.c_str(), kActiveIface, "Connection", &err.e,
                                    &connection.m, "o");
            const char* settingsPath = nullptr;
            if (r < 0 || sd_bus_message_read(connection.m, "o", &settingsPath) < 0) continue;
            std::string ignored;
            if (!Settings(bus.bus, settingsPath, a.connection, ignored)) continue;
            out.push_back(a);
        }
        return true;
    }

private:
    // Opens the bus and reads the object paths that one request answers.
    template <class Request>
    static bool Paths(Bus& bus, std::vector<std::string>& paths, std::string& error, Request request) {
        // The bus stays open in the caller's object, so that the reads per path reuse the
        // connection.
        int r = sd_bus_open_system(&bus.bus);
        if (r < 0) {
            error = std::strerror(-r);
            return false;
        }
        Error err;
        Message reply;
        r = request(bus.bus, reply, err);
        // r is assigned again so that Reason gets the parse error when the request itself
        // succeeded.
        if (r < 0 || (r = ReadObjectPaths(reply.m, paths)) < 0) {
            error = Reason(r, err);
            return false;
        }
        return true;
    }

    static bool Settings(sd_bus* bus, const std::string& path, NmConnection& c, std::string& error) {
        Error err;
        Message reply;
        int r = Call(bus, path.c_str(), "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings",
                     reply, err);
        if (r < 0 || (r = ReadSettings(reply.m, c)) < 0) {
            error = Reason(r, err);
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<INetworkManagerSource> MakeSystemBusNetworkManager() {
    return std::make_unique<CSystemBusNetworkManager>();
}

}  // namespace pernoly
