/* The store's profiles in MVSTORE.INI. */
#include "store/accounts/profiles.h"
#include "store/platform/platform.h"

#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include <vector>

static const char kProfilesSection[] = "Profiles";
static const char kDefaultProfile[] = "Default";
static const ULONG kHashIterations = 20000;

std::string StoreIniPath()
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // GetWindowsDirectoryA returns 0 on failure, and the size it would need when the buffer is too
    // small, so in either case the store falls back to the bare file name.
    if (n == 0 || n >= sizeof windows)
        return "MVSTORE.INI";
    return std::string(windows) + "\\MVSTORE.INI";
}

// "Work" becomes the section "Profile Work"; ProfileNames undoes this by dropping the first 8
// characters.
static std::string SectionOf(const std::string &name) { return "Profile " + name; }

// GetPrivateProfileStringA returns the buffer size less one or two when it had to cut the value,
// so only a result at least three short of the buffer counts as whole. Otherwise the buffer grows
// fourfold (1 KiB, 4 KiB, and so on) and the file is read again. Once the buffer is past 1 MiB,
// whatever came back is returned. A missing key reads as "".
static std::string ReadValue(const std::string &section, const char *key)
{
    std::vector<char> value(1024);
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section.c_str(), key, "", value.data(), (DWORD)value.size(),
                                           StoreIniPath().c_str());
        if (n + 2 < value.size() || value.size() > (1u << 20))
            return std::string(value.data(), n);
        value.resize(value.size() * 4);
    }
}

// The names come back as NUL-terminated strings one after another, ended by an empty one. The same
// size rule as ReadValue decides when to grow, with the cap past 4 MiB. The walk stops at the
// reported length or at the first empty string.
static std::vector<std::string> SectionNames()
{
    std::vector<char> buffer(4096);
    DWORD n;
    for (;;) {
        n = GetPrivateProfileSectionNamesA(buffer.data(), (DWORD)buffer.size(), StoreIniPath().c_str());
        if (n + 2 < buffer.size() || buffer.size() > (1u << 22))
            break;
        buffer.resize(buffer.size() * 4);
    }
    std::vector<std::string> names;
    for (const char *p = buffer.data(); p < buffer.data() + n && *p; p += strlen(p) + 1)
        names.push_back(p);
    return names;
}

// Section names match without regard to case, so "profile work" finds "[Profile Work]". Each call
// reads every section name from the file again.
static bool SectionExists(const std::string &section)
{
    for (const auto &name : SectionNames())
        if (lstrcmpiA(name.c_str(), section.c_str()) == 0)
            return true;
    return false;
}

// The folder is created if needed; when the local application data folder cannot be had, the
// temporary folder is used instead. The built-in "Default" profile gets "...\Mailvane\Maildir" and
// any other name gets "...\Mailvane\<name>".
static std::string LocalMaildir(const std::string &profileName)
{
    char base[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base) != S_OK)
        GetTempPathA(sizeof base, base);
    std::string path = base;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + "Mailvane\\" + (profileName == kDefaultProfile ? std::string("Maildir") : profileName);
}

// Falls back to "user" when the call fails or gives an empty name, so the display name and address
// built from it in FindProfile are never empty.
static std::string UserName()
{
    char name[256];
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size) || !name[0])
        return "user";
    return name;
}

std::string MaildirFolderOf(const Profile &profile)
{
    std::string path = profile.maildir;
    // "~/" expands only when HOME holds an absolute Unix path. "~/Maildir" with HOME=/home/me
    // becomes "/home/me/Maildir", and then below "Z:\home\me\Maildir"; otherwise the path is left
    // as written.
    if (path.compare(0, 2, "~/") == 0) {
        char home[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("HOME", home, sizeof home);
        if (n > 0 && n < sizeof home && home[0] == '/')
            path = home + path.substr(1);
    }
    if (!path.empty() && path[0] == '/') {
        for (char &c : path)
            if (c == '/')
                c = '\\';
        path = "Z:" + path;
    }
    // Trailing separators go, but never below three characters, so "C:\Mail\" becomes "C:\Mail"
    // while "C:\" stays a root.
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// Ordered as the Security enum, so an index here is the enum value, both when reading and when
// writing.
static const char *const kSecurityNames[] = { "TLS", "STARTTLS", "NONE" };

// The prefix "" reads the IMAP keys (Server, Port, ...) and "Smtp" the SMTP ones (SmtpServer,
// ...). A missing or unknown Security reads as TLS.
static void ReadServer(const std::string &section, const char *prefix, ServerSettings &server)
{
    std::string p = prefix;
    server.host = Trim(ReadValue(section, (p + "Server").c_str()));
    std::string security = Trim(ReadValue(section, (p + "Security").c_str()));
    server.security = SECURITY_TLS;
    for (int i = 0; i < 3; i++)
        if (lstrcmpiA(security.c_str(), kSecurityNames[i]) == 0)
            server.security = (Security)i;
    unsigned long port = strtoul(Trim(ReadValue(section, (p + "Port").c_str())).c_str(), nullptr, 10);
    bool smtp = !p.empty();
    // A port that is missing, not a number or outside 1 to 65535 becomes the usual one: IMAP 993
    // with TLS, else 143; SMTP 465 with TLS, else 587. So STARTTLS and NONE both get 143 or 587.
    if (port == 0 || port > 65535)
        port = smtp ? (server.security == SECURITY_TLS ? 465 : 587) : (server.security == SECURITY_TLS ? 993 : 143);
    server.port = (unsigned short)port;
    server.user = Trim(ReadValue(section, (p + "User").c_str()));
}

// A null value deletes a key, so a server with no host removes all four of its keys rather than
// leaving old ones. The writes stop at the first failure and report it.
static bool WriteServer(const std::string &section, const char *prefix, const ServerSettings &server)
{
    std::string p = prefix, ini = StoreIniPath();
    bool any = !server.host.empty();
    char port[16];
    snprintf(port, sizeof port, "%u", (unsigned)server.port);
    return WritePrivateProfileStringA(section.c_str(), (p + "Server").c_str(), any ? server.host.c_str() : nullptr,
                                      ini.c_str()) &&
           WritePrivateProfileStringA(section.c_str(), (p + "Port").c_str(), any ? port : nullptr, ini.c_str()) &&
           WritePrivateProfileStringA(section.c_str(), (p + "Security").c_str(),
                                      any ? kSecurityNames[server.security] : nullptr, ini.c_str()) &&
           WritePrivateProfileStringA(section.c_str(), (p + "User").c_str(), any ? server.user.c_str() : nullptr,
                                      ini.c_str());
}

// With no token URL all six keys are removed; otherwise each empty value removes only its own key,
// which FindProfile then reads back as "".
static bool WriteOAuth(const std::string &section, const decltype(Profile::oauth) &oauth)
{
    std::string ini = StoreIniPath();
    bool any = !oauth.tokenUrl.empty();
    const std::pair<const char *, const std::string *> keys[] = {
        { "OAuthTokenUrl", &oauth.tokenUrl }, { "OAuthAuthorizeUrl", &oauth.authorizeUrl },
        { "OAuthScope", &oauth.scope },       { "OAuthClient", &oauth.clientId },
        { "OAuthSecret", &oauth.clientSecret }, { "OAuthRefresh", &oauth.protectedRefresh },
    };
    for (const auto &key : keys)
        if (!WritePrivateProfileStringA(section.c_str(), key.first,
                                        any && !key.second->empty() ? key.second->c_str() : nullptr, ini.c_str()))
            return false;
    return true;
}

bool ParseServerUrl(const std::string &url, bool smtp, ServerSettings &settings)
{
    const char *secure = smtp ? "smtps://" : "imaps://", *starttls = smtp ? "smtp://" : "imap://";
    std::string rest;
    if (StartsWithNoCase(url, secure)) {
        settings.security = SECURITY_TLS;
        rest = url.substr(strlen(secure));
    } else if (StartsWithNoCase(url, starttls)) {
        settings.security = SECURITY_STARTTLS;
        rest = url.substr(strlen(starttls));
    } else {
        return false;
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    /* A user name may hold "@" itself: the host follows the last one. */
    size_t at = rest.rfind('@');
    settings.user = at == std::string::npos ? std::string() : rest.substr(0, at);
    std::string hostPort = at == std::string::npos ? rest : rest.substr(at + 1);
    /* "[::1]:993" keeps its brackets off the host. */
    size_t close = hostPort.find(']');
    // Starting after "]" keeps the colons inside "[::1]" from being taken for the port separator.
    size_t colon = hostPort.find(':', close == std::string::npos ? 0 : close);
    unsigned long port = 0;
    if (colon != std::string::npos) {
        char *end = nullptr;
        port = strtoul(hostPort.c_str() + colon + 1, &end, 10);
        // The port must be digits up to the end and within 1 to 65535, so "host:993x" and "host:"
        // both fail.
        if (*end || port == 0 || port > 65535)
            return false;
        hostPort.erase(colon);
    }
    if (hostPort.size() > 2 && hostPort.front() == '[' && hostPort.back() == ']')
        hostPort = hostPort.substr(1, hostPort.size() - 2);
    // "[::1]" is stored as "::1"; an empty host, or one holding "/" or a space, fails.
    if (hostPort.empty() || hostPort.find_first_of("/ ") != std::string::npos)
        return false;
    settings.host = hostPort;
    if (port == 0)
        port = smtp ? (settings.security == SECURITY_TLS ? 465 : 587) : (settings.security == SECURITY_TLS ? 993 : 143);
    settings.port = (unsigned short)port;
    return true;
}

bool FindProfile(const std::string &requested, Profile &profile)
{
    // An empty name opens the default named under [Profiles]. If none is set, or it names a
    // missing section, the built-in "Default" opens with no section at all, every value reading as
    // empty. Any other name needs its own section, case aside.
    std::string name = Trim(requested);
    bool builtIn = false;
    if (name.empty()) {
        name = DefaultProfileName();
        if (name.empty()) {
            name = kDefaultProfile;
            builtIn = true;
        }
    }
    std::string section = SectionOf(name);
    if (!builtIn && !SectionExists(section))
        return false;
    profile.name = name;
    profile.maildir = Trim(ReadValue(section, "Maildir"));
    profile.displayName = Trim(ReadValue(section, "Name"));
    profile.address = Trim(ReadValue(section, "Address"));
    profile.passwordHash = Trim(ReadValue(section, "Password"));
    ReadServer(section, "", profile.imap);
    ReadServer(section, "Smtp", profile.smtp);
    profile.folder = Trim(ReadValue(section, "Folder"));
    if (profile.folder.empty())
        profile.folder = "INBOX";
    profile.protectedPassword = Trim(ReadValue(section, "ImapPassword"));
    // Flags count only as the exact text "1".
    profile.plainLogin = Trim(ReadValue(section, "PlainLogin")) == "1";
    profile.oauth.tokenUrl = Trim(ReadValue(section, "OAuthTokenUrl"));
    profile.oauth.authorizeUrl = Trim(ReadValue(section, "OAuthAuthorizeUrl"));
    profile.oauth.scope = Trim(ReadValue(section, "OAuthScope"));
    profile.oauth.clientId = Trim(ReadValue(section, "OAuthClient"));
    profile.oauth.clientSecret = Trim(ReadValue(section, "OAuthSecret"));
    profile.oauth.protectedRefresh = Trim(ReadValue(section, "OAuthRefresh"));
    profile.accounts = SplitAccountList(ReadValue(section, "Accounts"));
    profile.sendFrom = Trim(ReadValue(section, "SendFrom"));
    // EveryAccount means something only for a gathering, so it is false whenever no accounts are
    // listed.
    profile.everyAccount = !profile.accounts.empty() && Trim(ReadValue(section, "EveryAccount")) == "1";
    // A local Maildir is supplied only when the profile has no Maildir, no IMAP host and no
    // accounts; the built-in default always takes this branch.
    if (profile.maildir.empty() && profile.imap.host.empty() && profile.accounts.empty())
        profile.maildir = LocalMaildir(name);
    if (profile.displayName.empty())
        profile.displayName = name == kDefaultProfile ? UserName() : name;
    // Windows user "Ann" gives "ann@localhost".
    if (profile.address.empty())
        profile.address = ToLower(UserName()) + "@localhost";
    return true;
}

// The part after the first 8 characters of each "Profile " section is the name, in file order and
// case; a bare "[Profile ]" is skipped.
std::vector<std::string> ProfileNames()
{
    std::vector<std::string> names;
    for (const auto &section : SectionNames())
        if (StartsWithNoCase(section, "Profile ") && section.size() > 8)
            names.push_back(section.substr(8));
    return names;
}

std::vector<Profile> AllProfiles()
{
    std::vector<Profile> profiles;
    for (const auto &name : ProfileNames()) {
        Profile profile;
        /* A gathering owns no address: its accounts are the owners. */
        if (FindProfile(name, profile) && profile.accounts.empty())
            profiles.push_back(profile);
    }
    // FindProfile with an empty name always succeeds, so when only gatherings exist the default is
    // added and the list is never empty.
    Profile fallback;
    if (profiles.empty() && FindProfile("", fallback))
        profiles.push_back(fallback);
    return profiles;
}

// Two lowercase digits per byte, high half first: {0xAB, 0x01} gives "ab01".
static std::string Hex(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// PBKDF2 with HMAC-SHA-256 through BCrypt, always 32 bytes out. The salt is used as the bytes
// given. Both callers pass the hex text of the salt, not the random bytes, and must keep doing so
// for stored hashes to match.
static bool DeriveKey(const std::string &password, const std::string &salt, ULONG iterations, unsigned char key[32])
{
    BCRYPT_ALG_HANDLE algorithm;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
        return false;
    NTSTATUS status = BCryptDeriveKeyPBKDF2(algorithm, (PUCHAR)password.data(), (ULONG)password.size(),
                                            (PUCHAR)salt.data(), (ULONG)salt.size(), iterations, key, 32, 0);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return status == 0;
}

// 16 random bytes become a 32-character hex salt. The result reads "pbkdf2-sha256$20000$", then
// the salt, "$" and the 64-character hex key. An empty result means failure, and SaveProfile takes
// an empty hash as no password, so callers must check it before saving.
std::string HashPassword(const std::string &password)
{
    unsigned char salt[16];
    if (BCryptGenRandom(nullptr, salt, sizeof salt, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        return std::string();
    std::string saltText = Hex(salt, sizeof salt);
    unsigned char key[32];
    if (!DeriveKey(password, saltText, kHashIterations, key))
        return std::string();
    char head[48];
    snprintf(head, sizeof head, "pbkdf2-sha256$%lu$", kHashIterations);
    return head + saltText + "$" + Hex(key, sizeof key);
}

// An empty hash lets any password in. Otherwise the hash needs three "$" separators, at positions
// a, b and c, with exactly "pbkdf2-sha256" before the first.
bool PasswordMatches(const Profile &profile, const std::string &password)
{
    if (profile.passwordHash.empty())
        return true;
    /* pbkdf2-sha256$ITERATIONS$SALT$KEY */
    const std::string &hash = profile.passwordHash;
    size_t a = hash.find('$'), b = a == std::string::npos ? a : hash.find('$', a + 1),
           c = b == std::string::npos ? b : hash.find('$', b + 1);
    if (c == std::string::npos || hash.compare(0, a, "pbkdf2-sha256") != 0)
        return false; /* a hash we cannot read opens nothing */
    // strtoul stops at the second "$", and counts outside 1 to 10,000,000 are refused.
    unsigned long iterations = strtoul(hash.c_str() + a + 1, nullptr, 10);
    if (iterations == 0 || iterations > 10000000)
        return false;
    unsigned char key[32];
    // The salt is the text between the second and third "$", used as text just as HashPassword
    // used it.
    if (!DeriveKey(password, hash.substr(b + 1, c - b - 1), iterations, key))
        return false;
    std::string expected = hash.substr(c + 1), actual = Hex(key, sizeof key);
    /* Compared in full, so the time taken says nothing about where they differ. */
    unsigned char difference = expected.size() != actual.size();
    for (size_t i = 0; i < actual.size() && i < expected.size(); i++)
        difference |= (unsigned char)(expected[i] ^ actual[i]);
    return difference == 0;
}

// Each profile kind keeps only its own keys, and the others are deleted. Maildir is written only
// with no IMAP host and no accounts. Accounts, SendFrom and EveryAccount are written only for a
// gathering. Folder, ImapPassword, PlainLogin and the OAuth keys are written only with an IMAP
// host. Name and Address are always written, and State is left alone.
bool SaveProfile(const Profile &profile, bool makeDefault)
{
    std::string ini = StoreIniPath(), section = SectionOf(profile.name);
    bool imap = !profile.imap.host.empty(), gathering = !profile.accounts.empty();
    std::string accounts;
    // {"Work", "Private"} is joined as "Work,Private", the form SplitAccountList reads back.
    for (const auto &account : profile.accounts)
        accounts += (accounts.empty() ? "" : ",") + account;
    // The writes stop at the first failure, which can leave the section partly updated; the
    // default is set only after every write succeeds.
    bool ok = WritePrivateProfileStringA(section.c_str(), "Maildir",
                                         imap || gathering ? nullptr : profile.maildir.c_str(), ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "Accounts", gathering ? accounts.c_str() : nullptr,
                                         ini.c_str()) &&
              WriteOAuth(section, imap ? profile.oauth : decltype(profile.oauth)()) &&
              WritePrivateProfileStringA(section.c_str(), "SendFrom",
                                         gathering && !profile.sendFrom.empty() ? profile.sendFrom.c_str() : nullptr,
                                         ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "EveryAccount",
                                         gathering && profile.everyAccount ? "1" : nullptr, ini.c_str()) &&
              WriteServer(section, "", profile.imap) && WriteServer(section, "Smtp", profile.smtp) &&
              WritePrivateProfileStringA(section.c_str(), "Folder", imap ? profile.folder.c_str() : nullptr,
                                         ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "ImapPassword",
                                         imap && !profile.protectedPassword.empty() ? profile.protectedPassword.c_str()
                                                                                    : nullptr,
                                         ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "PlainLogin", imap && profile.plainLogin ? "1" : nullptr,
                                         ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "Name", profile.displayName.c_str(), ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "Address", profile.address.c_str(), ini.c_str()) &&
              WritePrivateProfileStringA(section.c_str(), "Password",
                                         profile.passwordHash.empty() ? nullptr : profile.passwordHash.c_str(),
                                         ini.c_str());
    if (ok && makeDefault)
        ok = WritePrivateProfileStringA(kProfilesSection, "Default", profile.name.c_str(), ini.c_str()) != 0;
    return ok;
}

bool RemoveProfile(const std::string &name)
{
    std::string ini = StoreIniPath(), section = SectionOf(Trim(name));
    if (name.empty() || !SectionExists(section))
        return false;
    // Checked before deleting, since DefaultProfileName reads "" once the section is gone.
    bool wasDefault = lstrcmpiA(DefaultProfileName().c_str(), Trim(name).c_str()) == 0;
    // A null key deletes the whole section.
    if (!WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, ini.c_str()))
        return false;
    if (!wasDefault)
        return true;
    // The first profile left, in file order, becomes the default. With none left the Default key
    // is deleted, so an empty name then opens the built-in profile.
    std::vector<std::string> left = ProfileNames();
    return WritePrivateProfileStringA(kProfilesSection, "Default", left.empty() ? nullptr : left[0].c_str(),
                                      ini.c_str()) != 0;
}

std::string DefaultProfileName()
{
    // A Default naming a removed section reads as "", letting FindProfile fall back to the
    // built-in profile.
    std::string name = Trim(ReadValue(kProfilesSection, "Default"));
    return !name.empty() && SectionExists(SectionOf(name)) ? name : std::string();
}

bool MakeDefaultProfile(const std::string &name)
{
    // Only an existing section can become the default.
    return SectionExists(SectionOf(name)) &&
           WritePrivateProfileStringA(kProfilesSection, "Default", name.c_str(), StoreIniPath().c_str()) != 0;
}

std::string ProfileState(const std::string &name)
{
    // Reads "" when the profile or its State key is missing.
    return Trim(ReadValue(SectionOf(name), "State"));
}

bool SaveProfileState(const std::string &name, const char *state)
{
    /* The built-in default profile has no section, and is given none by a state. */
    std::string section = SectionOf(name);
    if (!SectionExists(section))
        return false;
    /* Every log-on tells its state: the file is written only when it changes. */
    char now[64] = "";
    // The stored state is read into 64 bytes; a longer one would be cut and so compare as changed.
    GetPrivateProfileStringA(section.c_str(), "State", "", now, sizeof now, StoreIniPath().c_str());
    // A null state compares as "".
    if (strcmp(now, state ? state : "") == 0)
        return true;
    // A null or empty state deletes the key, which ProfileState then reads as "".
    return WritePrivateProfileStringA(section.c_str(), "State", state && *state ? state : nullptr,
                                      StoreIniPath().c_str()) != 0;
}

// CryptProtectData ties the result to the current Windows user and shows no prompt. The
// description is kept inside the blob, and the blob, freed with LocalFree, leaves here only as
// hex.
bool ProtectPassword(const std::string &password, std::string &protectedHex)
{
    DATA_BLOB in = { (DWORD)password.size(), (BYTE *)password.data() }, out = {};
    if (!CryptProtectData(&in, L"Mailvane IMAP password", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    protectedHex = Hex(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool UnprotectPassword(const std::string &protectedHex, std::string &password)
{
    // Odd lengths and non-hex characters fail; digits of either case are accepted, so "0aFF" gives
    // the bytes 0x0A and 0xFF.
    if (protectedHex.size() % 2 != 0)
        return false;
    std::string bytes;
    for (size_t i = 0; i < protectedHex.size(); i += 2) {
        int value = 0;
        for (size_t j = i; j < i + 2; j++) {
            char c = protectedHex[j];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        bytes += (char)value;
    }
    DATA_BLOB in = { (DWORD)bytes.size(), (BYTE *)bytes.data() }, out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    password.assign((const char *)out.pbData, out.cbData);
    // The decrypted buffer is wiped before it is freed, leaving the returned string as the only
    // plain copy made here.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// "<=" visits the piece after the last comma even when it is empty. " Work , ,Private," gives
// {"Work", "Private"}, and "" gives an empty list. Duplicates are kept for CheckGathering to
// report.
std::vector<std::string> SplitAccountList(const std::string &list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = Trim(list.substr(start, comma - start));
        if (!name.empty())
            names.push_back(name);
        start = comma + 1;
    }
    return names;
}

std::string SendingAccountOf(const Profile &profile)
{
    // Returns sendFrom if set, otherwise the first account; a profile that gathers nothing and
    // names no sender gives "".
    if (!profile.sendFrom.empty() || profile.accounts.empty())
        return profile.sendFrom;
    return profile.accounts[0];
}

// Problems are found in account order and the first is returned. problemName then holds the
// account at fault, or sendFrom for GATHERING_SEND_FROM_OTHER, and is cleared on GATHERING_OK.
// Name comparisons ignore case.
GatheringProblem CheckGathering(const Profile &profile, std::string &problemName)
{
    for (size_t i = 0; i < profile.accounts.size(); i++) {
        problemName = profile.accounts[i];
        if (lstrcmpiA(problemName.c_str(), profile.name.c_str()) == 0)
            return GATHERING_NAMES_ITSELF;
        // Each name is compared only with those before it, so {"A", "B", "a"} reports
        // GATHERING_TWICE with "a".
        for (size_t j = 0; j < i; j++)
            if (lstrcmpiA(problemName.c_str(), profile.accounts[j].c_str()) == 0)
                return GATHERING_TWICE;
        /* Only what the INI file names: the built-in default is no account to gather. */
        Profile account;
        if (!SectionExists(SectionOf(problemName)) || !FindProfile(problemName, account))
            return GATHERING_MISSING;
        // An account that gathers others is refused, so gatherings stay one level deep.
        if (!account.accounts.empty())
            return GATHERING_CHAIN;
    }
    problemName = profile.sendFrom;
    // With no accounts at all, any sendFrom gives GATHERING_SEND_FROM_OTHER, while an empty one
    // passes.
    if (!problemName.empty()) {
        bool named = false;
        for (const auto &account : profile.accounts)
            named = named || lstrcmpiA(account.c_str(), problemName.c_str()) == 0;
        if (!named)
            return GATHERING_SEND_FROM_OTHER;
    }
    problemName.clear();
    return GATHERING_OK;
}
