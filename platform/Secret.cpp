/*
 * Seals passwords into printable text with libsodium's secretbox and opens them again, loading the
 * key from its file for each operation and keeping none in memory between calls. Sealing may
 * create a missing key file; opening never does. A value that failed to open in UnprotectSecret is
 * remembered, and SecretToStore looks it up so that a save writes it back unchanged. One mutex
 * guards the path setting and the sets of remembered values and causes; it is released before key
 * files are read, log lines written or boxes shown. The path setting should be chosen before the
 * first password is sealed, because it decides which key new values get.
 */
#include "platform/Secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

std::mutex g_mutex;
// Empty means no path was set, and SecretKeyPath then works out the per-user path from the
// environment on each call.
std::string g_keyPath;

// A read may return fewer bytes than asked, so this loops until len bytes are in. An interrupted
// read is retried; end of file before len counts as failure.
bool ReadAll(int fd, unsigned char* buf, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t n = read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Works from the top down: for /a/b/secret.key it makes /a, then /a/b. The results of mkdir are
// ignored because a folder that already exists is the normal case, and a real failure shows in the
// open that follows.
void MakeParent(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    std::string parent = path.substr(0, slash);
    MakeParent(parent);
    mkdir(parent.c_str(), 0700);
}

// Loads the key; creates it when asked and absent. O_EXCL makes two first writers agree. A key
// file that exists but cannot be read, or is not exactly a key long, is never replaced: the
// values sealed under it would be lost. problem, when given, says why no key was had.
bool LoadKey(const std::string& path, unsigned char key[crypto_secretbox_KEYBYTES], bool create,
             std::string* problem = nullptr) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    // The second round serves a writer that lost the race to create the file: it goes back to read
    // the winner's key instead of using one of its own.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            // The size is checked before reading because ReadAll would be content with the first
            // bytes of a longer file.
            const bool sized = fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(crypto_secretbox_KEYBYTES);
            const bool ok = sized && ReadAll(fd, key, crypto_secretbox_KEYBYTES);
            close(fd);
            if (!sized)
                return fail("the key file " + path + " holds " + std::to_string(st.st_size) + " bytes instead of " +
                            std::to_string(crypto_secretbox_KEYBYTES));
            return ok || fail("the key file " + path + " could not be read");
        }
        if (errno == EACCES || errno == EPERM)
            return fail("the key file " + path + " may not be read by this user (a user just added to the group " +
                        "that shares it must log in again)");
        if (!create || errno != ENOENT)
            return fail("the key file " + path + " cannot be opened: " + std::strerror(errno));
        MakeParent(path);
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // another writer made it first
            return fail("the key file " + path + " cannot be made: " + std::strerror(errno));
        }
        randombytes_buf(key, crypto_secretbox_KEYBYTES);
        bool ok =
            write(fd, key, crypto_secretbox_KEYBYTES) == static_cast<ssize_t>(crypto_secretbox_KEYBYTES);
        // The umask can take bits away from the mode given to open; this sets exactly 0600.
        fchmod(fd, 0600);
        close(fd);
        return ok || fail("the key file " + path + " could not be written");
    }
    // Reached when both rounds found nothing to open and yet could not create the file, as with a
    // symbolic link whose target is missing.
    return fail("the key file " + path + " cannot be opened");
}

// Sealed values that did not open when this process read them: a save keeps them as stored.
std::set<std::string> g_unopened;
// Kept apart so that a cause first met in a save, which is logged without a box, can still be
// shown by a later read.
std::set<std::string> g_logged, g_shown;

// Once per process and cause, where the user will see it; the log always has it. A save runs
// under the registry's lock, which a box must not hold for as long as it stays open: the box
// comes from a read.
void ReportKeyProblem(const std::string& why, bool box) {
    const std::string text = "The stored passwords cannot be read: " + why +
                             ". They are kept as they are until a new password is typed.";
    bool log, show;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        log = g_logged.insert(why).second;
        // The insert comes last, so a cause is not marked as shown while there is no handler to
        // show it.
        show = box && HasMessageBoxHandler() && g_shown.insert(why).second;
    }
    if (log) SystemLog(LOG_WARNING, text);
    if (show) PlatformMessageBox(text, "Pernoly", MB_OK | MB_ICONEXCLAMATION);
}

bool SodiumReady() {
    // Runs once, even with several threads calling. sodium_init returns 1 when the library was
    // already started, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string SecretKeyPath() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_keyPath.empty()) return g_keyPath;
    }
    return UserSecretKeyPath();
}

std::string UserSecretKeyPath() {
    // A variable that is set but empty counts as unset, here and in the steps below.
    if (const char* env = getenv("PERNOLY_SECRET_KEY"); env && *env) return env;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/pernoly/secret.key";
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/pernoly/secret.key";
}

void SetSecretKeyPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_keyPath = path;
}

bool IsProtectedSecret(const std::string& stored) {
    return stored.rfind(kSecretMarker, 0) == 0;
}

std::string ProtectSecret(const std::string& clear) {
    if (clear.empty()) return {};
    unsigned char key[crypto_secretbox_KEYBYTES];
    // Preset for the case where SodiumReady fails, since LoadKey is then not called and cannot
    // give a cause.
    std::string problem = "the password library did not start";
    if (!SodiumReady() || !LoadKey(SecretKeyPath(), key, true, &problem)) {
        SystemLog(LOG_WARNING, "A password could not be protected, so it is not stored: " + problem);
        ReportKeyProblem(problem, false);
        return {};
    }
    // Layout: nonce (24 bytes), authentication tag (16), then ciphertext as long as the password.
    // A password of 8 bytes gives 48 bytes, which become 64 base64 characters after the marker.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    // A nonce must not repeat under one key, so each call draws a new one; the same password
    // sealed twice gives different text.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    const int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
    std::string text(sodium_base64_encoded_len(box.size(), variant), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), variant);
    // The encoded length includes the terminating NUL, which must not end up in the stored string.
    text.resize(strlen(text.c_str()));
    return kSecretMarker + text;
}

namespace {

// Opens a sealed box with the key at path; false when the key is missing or does not fit.
bool OpenBox(const std::vector<unsigned char>& box, size_t len, const std::string& path, std::string& clear,
             std::string* problem) {
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!LoadKey(path, key, false, problem)) return false;
    // len must be at least nonce plus tag, 40 bytes, or this subtraction wraps around; OpenSealed
    // checks that first.
    clear.resize(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    // Authenticates before decrypting, so a wrong key and altered data both fail here rather than
    // giving garbage.
    bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                         box.data() + crypto_secretbox_NONCEBYTES,
                                         len - crypto_secretbox_NONCEBYTES, box.data(), key) == 0;
    sodium_memzero(key, sizeof key);
    if (!ok) {
        sodium_memzero(clear.data(), clear.size());
        clear.clear();
        if (problem) *problem = "the key file " + path + " is not the key they were sealed with";
    }
    return ok;
}

// Opens a sealed stored value; false with the cause when it does not open.
bool OpenSealed(const std::string& stored, std::string& clear, std::string& problem) {
    std::string body = stored.substr(strlen(kSecretMarker));
    // Base64 decodes to fewer bytes than it has characters, so this is large enough; len, not
    // box.size(), is the real length from here on.
    std::vector<unsigned char> box(body.size());
    size_t len = 0;
    if (!SodiumReady() ||
        sodium_base642bin(box.data(), box.size(), body.c_str(), body.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        problem = "a stored value is damaged";
        return false;
    }
    const std::string keyPath = SecretKeyPath();
    if (OpenBox(box, len, keyPath, clear, &problem)) return true;
    // Values sealed before the machine key replaced the per-user one still open; the next
    // save seals them under the machine key.
    const std::string userPath = UserSecretKeyPath();
    // Passes no problem pointer, so the cause reported stays the one for the key in use.
    return userPath != keyPath && OpenBox(box, len, userPath, clear, nullptr);
}

}  // namespace

std::string UnprotectSecret(const std::string& stored, LegacySecretForm legacy) {
    if (stored.empty()) return {};
    if (!IsProtectedSecret(stored)) return legacy == LegacySecretForm::Base64 ? Base64Decode(stored) : stored;
    std::string clear, problem;
    if (OpenSealed(stored, clear, problem)) return clear;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Recorded by its stored text, which is what SecretToStore is later given as current.
        g_unopened.insert(stored);
    }
    SystemLog(LOG_WARNING, "A stored password could not be opened (" + problem + "); it is kept as stored");
    ReportKeyProblem(problem, true);
    return {};
}

std::string SecretToStore(const std::string& clear, bool seal, const std::optional<std::string>& current) {
    if (!clear.empty()) {
        if (!seal) return clear;
        std::string sealed = ProtectSecret(clear);
        // When sealing fails, control falls through to the checks below, which may keep the stored
        // value.
        if (!sealed.empty()) return sealed;
    }
    if (!current || !IsProtectedSecret(*current)) return {};
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Asked before trying the key again: the field was read as empty because the value did not
        // open, so an empty field does not mean the user cleared it, even if the key works by now.
        if (g_unopened.count(*current)) return *current;
    }
    std::string opened, problem;
    const bool opens = OpenSealed(*current, opened, problem);
    sodium_memzero(opened.data(), opened.size());
    // A value that opens was readable, so an empty field means the password was removed and
    // nothing is stored.
    return opens ? std::string() : *current;
}

std::string MachineSecretKeyPath() {
    return CRegistryStore::HiveFolder(RegistryRoot::LocalMachine) + "/secret.key";
}

bool UseMachineSecretKey() {
    const std::string path = MachineSecretKeyPath();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // The key is read in full as a trial and wiped at once; the setting changes only after that
    // succeeds, so a missing, unreadable or short file leaves the previous path in use.
    bool ok = ReadAll(fd, key, sizeof key);
    sodium_memzero(key, sizeof key);
    close(fd);
    if (ok) SetSecretKeyPath(path);
    return ok;
}

}  // namespace pernoly
