/* The store's profiles: which Maildir or IMAP account a profile name opens and whose mail it is.
   They live in the store's own INI file, MVSTORE.INI in the Windows directory:
     [Profiles]      Default=NAME            the profile an empty name opens
     [Profile NAME]  Maildir=PATH  Name=DISPLAY NAME  Address=ADDRESS  Password=SALTED HASH
   An IMAP account instead of Maildir has
                     Server=HOST  Port=N  Security=TLS|STARTTLS|NONE  User=NAME  Folder=INBOX
                     ImapPassword=HEX (encrypted for the Windows user)  PlainLogin=1 (allows
                     the password over an unencrypted connection)
                     SmtpServer=HOST  SmtpPort=N  SmtpSecurity=TLS|STARTTLS|NONE  SmtpUser=NAME
   and either kind   State=SignedIn|WrongPassword|NotReached|Untrusted|NoFolder  how its last
                     sign-in went (the accounts dialog's Test, or the store's log-on)
   An IMAP account whose provider takes no password signs in with OAuth 2.0 instead:
                     OAuthTokenUrl=URL  OAuthAuthorizeUrl=URL  OAuthScope=SCOPES  OAuthClient=ID
                     OAuthSecret=SECRET (some providers give one even to installed programs; it is
                     no secret)  OAuthRefresh=HEX (the refresh token, encrypted for the Windows user)
   A profile that watches several accounts together names them instead of a mailbox of its own:
                     Accounts=FIRST,SECOND,...  SendFrom=NAME (new messages go from it; the first
                     named when left out)  EveryAccount=1 (kept gathering every account there is:
                     an account added joins it, see SaveAccount) */
#ifndef MVSTORE_PROFILES_H
#define MVSTORE_PROFILES_H

#include "store/format/mime_text.h"

#include <string>
#include <vector>

enum Security { SECURITY_TLS, SECURITY_STARTTLS, SECURITY_NONE };

struct ServerSettings {
    std::string host; /* empty: none */
    unsigned short port = 0;
    Security security = SECURITY_TLS;
    std::string user;
};

struct Profile {
    std::string name;
    ServerSettings imap; /* a host makes the profile an IMAP account */
    std::string folder;  /* the IMAP folder watched, INBOX by default */
    std::string protectedPassword; /* the IMAP password, encrypted; empty: asked at log-on */
    bool plainLogin = false;
    ServerSettings smtp;
    std::string maildir; /* Windows path (a Linux home is reachable as Z:\home\...) */
    std::string displayName;
    std::string address;
    std::string passwordHash; /* empty: no password */
    /* OAuth 2.0 in place of the password: the provider's endpoints, what is asked for, the
       client registered with it, and the refresh token (encrypted; empty: not signed in yet). */
    struct {
        std::string tokenUrl; /* empty: the account signs in with a password */
        std::string authorizeUrl;
        std::string scope;
        std::string clientId;
        std::string clientSecret;
        std::string protectedRefresh;
    } oauth;
    /* A gathering: the profiles whose mail it watches together, each an account of its own. */
    std::vector<std::string> accounts;
    std::string sendFrom; /* the account new messages go from; empty: the first */
    bool everyAccount = false; /* a gathering that every account added joins */
};

/* Why a gathering cannot be opened: it names itself, a profile that does not exist, or another
   gathering (gatherings of gatherings could loop), names an account twice, or sends from one
   it does not name. */
enum GatheringProblem {
    GATHERING_OK,
    GATHERING_NAMES_ITSELF,
    GATHERING_MISSING,
    GATHERING_CHAIN,
    GATHERING_TWICE,
    GATHERING_SEND_FROM_OTHER,
};
/* Checks a gathering's accounts against the profiles there are; problemName is the name at fault. */
GatheringProblem CheckGathering(const Profile &profile, std::string &problemName);
/* The account a gathering sends new messages from. */
std::string SendingAccountOf(const Profile &profile);
/* "Work,Private" split at the commas, each name trimmed, empty ones left out. */
std::vector<std::string> SplitAccountList(const std::string &list);

std::string StoreIniPath();
/* The profile of that name, or for an empty name the default one (which exists even when the
   INI file does not: its Maildir lies under the user's local application data). */
bool FindProfile(const std::string &name, Profile &profile);
std::vector<std::string> ProfileNames();
/* True when the profile has no password or the one given matches its hash. */
bool PasswordMatches(const Profile &profile, const std::string &password);
/* A salted hash (PBKDF2 with SHA-256 through the platform's crypto API); empty on failure. */
std::string HashPassword(const std::string &password);
/* Writes the profile; an empty passwordHash removes the password. */
bool SaveProfile(const Profile &profile, bool makeDefault);
/* The folder a profile's Maildir path names. Under Wine a Unix path ("/home/me/Maildir", or
   "~/Maildir" with the Unix HOME) is reached through drive Z:, so such paths are taken as that. */
std::string MaildirFolderOf(const Profile &profile);
/* "imaps://user@host:993" (TLS), "imap://user@host" (STARTTLS), "smtps://...", "smtp://...",
   with the port the scheme's own when left out; false when the form is wrong. */
bool ParseServerUrl(const std::string &url, bool smtp, ServerSettings &settings);
/* The password encrypted for the current Windows user (CryptProtectData), as hex; and back. */
bool ProtectPassword(const std::string &password, std::string &protectedHex);
bool UnprotectPassword(const std::string &protectedHex, std::string &password);
/* Deletes the profile's section; the default moves to another profile (or none is left). */
bool RemoveProfile(const std::string &name);
/* How the profile's last sign-in went, as State= holds it ("" when never tried); and its writing. */
std::string ProfileState(const std::string &name);
bool SaveProfileState(const std::string &name, const char *state);
/* The name of the default profile, "" when none is set or it is gone; and the choice of one. */
std::string DefaultProfileName();
bool MakeDefaultProfile(const std::string &name);
/* Every profile's owner, for resolving names (a gathering owns no address of its own). */
std::vector<Profile> AllProfiles();

#endif
