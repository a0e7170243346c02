// Protected storage of passwords: libsodium secretbox under a per-user key file. A protected
// value carries the marker prefix; values without it are read in the older forms.
#pragma once

#include <optional>
#include <string>

namespace pernoly {

inline constexpr const char* kSecretMarker = "PNLYS1:";

enum class LegacySecretForm { Base64, Plain };

// The key file: $PERNOLY_SECRET_KEY, else $XDG_CONFIG_HOME/pernoly/secret.key
// (~/.config/pernoly/secret.key). One setting, so a machine-wide key can replace it.
std::string SecretKeyPath();
void SetSecretKeyPath(const std::string& path);
// The per-user key, whatever the setting says. A value that does not open under the key in
// use is tried under this one, as values sealed before the machine key came in.
std::string UserSecretKeyPath();

// The machine key that the service account and the desktop users of its group share:
// "secret.key" in the machine hive's folder (root:pernoly, mode 0640, made by the service's
// installation).
std::string MachineSecretKeyPath();
// Points the key setting at the machine key when it exists and this process can read it;
// otherwise the setting stays as it was. True when the machine key is in use.
bool UseMachineSecretKey();

// The stored form of a password (empty for an empty password). Creates the key file (mode
// 0600) when it is missing, never over one that cannot be read or has the wrong size. Empty
// when no key can be had; the failure is reported.
std::string ProtectSecret(const std::string& clear);
// The clear text of a stored value. A value without the marker is read in the legacy form;
// a marked value that does not open (key unreadable, damaged, gone or changed) reads as empty.
// The first such failure of a process is reported once with its cause: a box at the desktop,
// the log always (and so standard error for the tools).
std::string UnprotectSecret(const std::string& stored, LegacySecretForm legacy);
bool IsProtectedSecret(const std::string& stored);

// What a save writes for a password field: clear sealed (or as it is when seal is false),
// given what the store holds now. While nothing new can take its place (the field is empty or
// cannot be sealed), a sealed value that does not open, or did not when this process read it,
// is written back as it is: a key that cannot be read must not cost the stored passwords.
std::string SecretToStore(const std::string& clear, bool seal, const std::optional<std::string>& current);

}  // namespace pernoly
