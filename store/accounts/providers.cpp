/* The well-known providers, kept as data: where their IMAP and SMTP servers are, the user name
   they want, and whether they take a password from a mail program at all. An administrator adds
   or overrides one in the store's INI file:
     [Provider DOMAIN]  Server=HOST  Port=N  Security=TLS|STARTTLS  User=%EMAILADDRESS%
                        SmtpServer=HOST  SmtpPort=N  SmtpSecurity=TLS|STARTTLS
                        RefusesPasswords=1  Hint=TEXT
                        OAuthAuthorizeUrl=URL  OAuthTokenUrl=URL  OAuthScope=SCOPES
                        OAuthClient=ID  OAuthSecret=SECRET   (a provider that wants OAuth 2.0)
   and a client registered by the administrator for every provider that wants OAuth and names
   none of its own:
     [OAuth]            Client=ID  Secret=SECRET   (written by the installer's /OAUTHCLIENT=) */
#include "store/accounts/discovery_steps.h"
#include "store/format/mime_text.h"
#include "store/platform/store_ui.h"
#include "store/resources/store_resource.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace {

const char kAddress[] = "%EMAILADDRESS%";
const char kLocalPart[] = "%EMAILLOCALPART%";
/* The advice is a text of the store's table, shown in the person's language. */
const UINT kAppPassword = IDS_HINT_APP_PASSWORD;
const UINT kNoHint = 0;

/* A provider's OAuth 2.0 sign-in. The project registers no client of its own, so the table's
   entries name none; an entry that does is used without asking. */
struct OAuthProvider {
    const char *authorizeUrl;
    const char *tokenUrl;
    const char *scope;
    const char *clientId;     /* nullptr: none known */
    const char *clientSecret; /* nullptr: none */
};

const OAuthProvider kMicrosoft = { "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                                   "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                                   "https://outlook.office.com/IMAP.AccessAsUser.All "
                                   "https://outlook.office.com/SMTP.Send offline_access",
                                   nullptr, nullptr };
const OAuthProvider kGoogle = { "https://accounts.google.com/o/oauth2/v2/auth", "https://oauth2.googleapis.com/token",
                                "https://mail.google.com/", nullptr, nullptr };

struct Provider {
    const char *domains; /* separated by spaces */
    const char *imapHost;
    unsigned short imapPort;
    Security imapSecurity;
    const char *smtpHost;
    unsigned short smtpPort;
    Security smtpSecurity;
    const char *user;
    bool refusesPasswords;
    UINT hint; /* a text of the store's table, or kNoHint */
    const OAuthProvider *oauth = nullptr; /* it wants OAuth 2.0 */
};

const Security TLS = SECURITY_TLS, STARTTLS = SECURITY_STARTTLS;

const Provider kProviders[] = {
    { "gmail.com googlemail.com", "imap.gmail.com", 993, TLS, "smtp.gmail.com", 465, TLS, kAddress, false, kAppPassword,
      &kGoogle },
    { "outlook.com hotmail.com live.com msn.com hotmail.co.uk hotmail.de hotmail.fr outlook.de outlook.fr live.de live.fr",
      "outlook.office365.com", 993, TLS, "smtp-mail.outlook.com", 587, STARTTLS, kAddress, true,
      IDS_HINT_BROWSER_ONLY, &kMicrosoft },
    { "yahoo.com yahoo.co.uk yahoo.de yahoo.fr ymail.com rocketmail.com", "imap.mail.yahoo.com", 993, TLS,
      "smtp.mail.yahoo.com", 465, TLS, kAddress, false, kAppPassword },
    { "aol.com aim.com", "imap.aol.com", 993, TLS, "smtp.aol.com", 465, TLS, kAddress, false, kAppPassword },
    { "icloud.com me.com mac.com", "imap.mail.me.com", 993, TLS, "smtp.mail.me.com", 587, STARTTLS, kLocalPart, false,
      kAppPassword },
    { "gmx.net gmx.de gmx.at gmx.ch", "imap.gmx.net", 993, TLS, "mail.gmx.net", 587, STARTTLS, kAddress, false,
      kNoHint },
    { "gmx.com", "imap.gmx.com", 993, TLS, "mail.gmx.com", 587, STARTTLS, kAddress, false, kNoHint },
    { "web.de", "imap.web.de", 993, TLS, "smtp.web.de", 587, STARTTLS, kAddress, false, kNoHint },
    { "t-online.de", "secureimap.t-online.de", 993, TLS, "securesmtp.t-online.de", 465, TLS, kAddress, false,
      IDS_HINT_OWN_PASSWORD },
    { "fastmail.com fastmail.fm", "imap.fastmail.com", 993, TLS, "smtp.fastmail.com", 465, TLS, kAddress, false,
      kAppPassword },
    { "zoho.com zohomail.com", "imap.zoho.com", 993, TLS, "smtp.zoho.com", 465, TLS, kAddress, false, kNoHint },
    { "yandex.ru yandex.com ya.ru", "imap.yandex.com", 993, TLS, "smtp.yandex.com", 465, TLS, kAddress, false,
      kAppPassword },
    { "mail.ru inbox.ru list.ru bk.ru", "imap.mail.ru", 993, TLS, "smtp.mail.ru", 465, TLS, kAddress, false,
      kAppPassword },
    { "orange.fr wanadoo.fr", "imap.orange.fr", 993, TLS, "smtp.orange.fr", 465, TLS, kAddress, false, kNoHint },
    { "free.fr", "imap.free.fr", 993, TLS, "smtp.free.fr", 465, TLS, kLocalPart, false, kNoHint },
    { "laposte.net", "imap.laposte.net", 993, TLS, "smtp.laposte.net", 465, TLS, kAddress, false, kNoHint },
    { "libero.it", "imapmail.libero.it", 993, TLS, "smtpmail.libero.it", 465, TLS, kAddress, false, kNoHint },
    { "posteo.de posteo.net", "posteo.de", 993, TLS, "posteo.de", 465, TLS, kAddress, false, kNoHint },
    { "mailbox.org", "imap.mailbox.org", 993, TLS, "smtp.mailbox.org", 465, TLS, kAddress, false, kNoHint },
    { "comcast.net", "imap.comcast.net", 993, TLS, "smtp.comcast.net", 587, STARTTLS, kAddress, false, kNoHint },
    { "att.net sbcglobal.net", "imap.mail.att.net", 993, TLS, "smtp.mail.att.net", 465, TLS, kAddress, false,
      IDS_HINT_MAIL_KEY },
    { "qq.com", "imap.qq.com", 993, TLS, "smtp.qq.com", 465, TLS, kAddress, false, IDS_HINT_AUTHORIZATION_CODE },
    { "163.com 126.com", "imap.163.com", 993, TLS, "smtp.163.com", 465, TLS, kAddress, false,
      IDS_HINT_AUTHORIZATION_CODE },
    { "seznam.cz", "imap.seznam.cz", 993, TLS, "smtp.seznam.cz", 465, TLS, kAddress, false, kNoHint },
};

bool ListHolds(const char *list, const std::string &domain)
{
    for (const char *p = list; *p;) {
        const char *end = strchr(p, ' ');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == domain.size() && domain.compare(0, n, p, n) == 0)
            return true;
        p += n + (end ? 1 : 0);
    }
    return false;
}

std::string IniValue(const std::string &iniPath, const std::string &section, const char *key)
{
    char value[512];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key, "", value, sizeof value, iniPath.c_str());
    return Trim(std::string(value, n));
}

/* One server of an administrator's section; false when it names none or names it wrongly. A
   section cannot ask for an unencrypted connection: discovery never offers one. */
bool IniServer(const std::string &iniPath, const std::string &section, const char *prefix, bool smtp,
               ServerSettings &server)
{
    std::string p = prefix;
    server.host = IniValue(iniPath, section, (p + "Server").c_str());
    if (!PlainHostName(server.host))
        return false;
    std::string security = IniValue(iniPath, section, (p + "Security").c_str());
    if (security.empty() || lstrcmpiA(security.c_str(), "TLS") == 0)
        server.security = SECURITY_TLS;
    else if (lstrcmpiA(security.c_str(), "STARTTLS") == 0)
        server.security = SECURITY_STARTTLS;
    else
        return false;
    unsigned long port = strtoul(IniValue(iniPath, section, (p + "Port").c_str()).c_str(), nullptr, 10);
    if (port == 0 || port > 65535)
        port = smtp ? (server.security == SECURITY_TLS ? 465 : 587) : (server.security == SECURITY_TLS ? 993 : 143);
    server.port = (unsigned short)port;
    return true;
}

bool FromIni(const std::string &iniPath, const AddressParts &address, FoundServers &found)
{
    std::string section = "Provider " + address.domain;
    if (!IniServer(iniPath, section, "", false, found.imap))
        return false;
    std::string user = IniValue(iniPath, section, "User");
    found.imap.user = FillUserName(user.empty() ? kAddress : user, address);
    if (IniServer(iniPath, section, "Smtp", true, found.smtp))
        found.smtp.user = found.imap.user;
    else
        found.smtp = ServerSettings();
    found.refusesPasswords = IniValue(iniPath, section, "RefusesPasswords") == "1";
    found.hint = IniValue(iniPath, section, "Hint");
    found.oauth.tokenUrl = IniValue(iniPath, section, "OAuthTokenUrl");
    found.oauth.authorizeUrl = IniValue(iniPath, section, "OAuthAuthorizeUrl");
    found.oauth.scope = IniValue(iniPath, section, "OAuthScope");
    /* Half a sign-in is none: both endpoints or neither. */
    if (found.oauth.tokenUrl.empty() || found.oauth.authorizeUrl.empty())
        found.oauth = decltype(Profile::oauth)();
    return true;
}

void OAuthFromTable(const OAuthProvider *oauth, FoundServers &found)
{
    if (!oauth)
        return;
    found.oauth.authorizeUrl = oauth->authorizeUrl;
    found.oauth.tokenUrl = oauth->tokenUrl;
    found.oauth.scope = oauth->scope;
    found.oauth.clientId = oauth->clientId ? oauth->clientId : "";
    found.oauth.clientSecret = oauth->clientSecret ? oauth->clientSecret : "";
}

/* The client to sign in as, where the table named none: the provider section's, else the
   administrator's for every provider. */
void FillClient(const std::string &iniPath, const std::string &domain, FoundServers &found)
{
    if (found.oauth.tokenUrl.empty() || !found.oauth.clientId.empty())
        return;
    const char *sources[][3] = { { "", "OAuthClient", "OAuthSecret" }, { "OAuth", "Client", "Secret" } };
    for (const auto &source : sources) {
        std::string section = *source[0] ? std::string(source[0]) : "Provider " + domain;
        found.oauth.clientId = IniValue(iniPath, section, source[1]);
        if (!found.oauth.clientId.empty()) {
            found.oauth.clientSecret = IniValue(iniPath, section, source[2]);
            return;
        }
    }
}

void FromTable(const Provider &provider, const AddressParts &address, FoundServers &found)
{
    found.imap.host = provider.imapHost;
    found.imap.port = provider.imapPort;
    found.imap.security = provider.imapSecurity;
    found.imap.user = FillUserName(provider.user, address);
    found.smtp.host = provider.smtpHost;
    found.smtp.port = provider.smtpPort;
    found.smtp.security = provider.smtpSecurity;
    found.smtp.user = found.imap.user;
    found.refusesPasswords = provider.refusesPasswords;
    found.hint = provider.hint != kNoHint ? StoreText(provider.hint) : std::string();
    OAuthFromTable(provider.oauth, found);
}

} // namespace

DiscoveryOutcome FindInProviders(const std::string &iniPath, const AddressParts &address, FoundServers &found)
{
    FoundServers candidate;
    if (!FromIni(iniPath, address, candidate)) {
        const Provider *known = nullptr;
        for (const auto &provider : kProviders)
            if (ListHolds(provider.domains, address.domain))
                known = &provider;
        if (!known)
            return DISCOVERY_NOTHING_FOUND;
        FromTable(*known, address, candidate);
    }
    FillClient(iniPath, address.domain, candidate);
    candidate.step = STEP_PROVIDERS;
    candidate.confirm = false;
    found = candidate;
    return DISCOVERY_FOUND;
}

void AddOAuthOfHost(const std::string &iniPath, const AddressParts &address, FoundServers &found)
{
    if (!found.oauth.tokenUrl.empty())
        return;
    for (const auto &provider : kProviders)
        if (provider.oauth && lstrcmpiA(provider.imapHost, found.imap.host.c_str()) == 0)
            OAuthFromTable(provider.oauth, found);
    FillClient(iniPath, address.domain, found);
}
