/* An address taken apart for finding its servers, and the user name a provider asks for. */
#include "store/accounts/discovery_steps.h"

#include <ctype.h>
#include <string.h>

// A name passes only when it has 1 to 253 characters, does not start with a dot or hyphen, and
// each label between dots holds 1 to 63 letters, digits or hyphens. One trailing dot is allowed.
bool PlainHostName(std::string_view host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    size_t label = 0;
    for (char c : host) {
        if (c == '.') {
            // A dot straight after another, as in "a..b", makes an empty label.
            if (label == 0)
                return false;
            label = 0;
        } else if (isalnum((unsigned char)c) || c == '-') {
            if (++label > 63)
                return false;
        } else {
            return false;
        }
    }
    return label > 0 || host.size() > 1; /* "host." is a name, "." is none */
}

bool SplitAddress(const std::string &address, AddressParts &parts)
{
    size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.size() > 254)
        return false;
    std::string local = address.substr(0, at), domain = address.substr(at + 1);
    for (char c : local)
        if ((unsigned char)c <= ' ' || c == '@' || c == '"' || c == '\\' || c == '<' || c == '>' || c == 0x7f)
            return false;
    for (char &c : domain)
        c = (char)tolower((unsigned char)c);
    // This is stricter than PlainHostName: a trailing dot is refused and at least one dot is
    // needed, so "ann@localhost" fails.
    if (!PlainHostName(domain) || domain.back() == '.' || domain.find('.') == std::string::npos)
        return false;
    parts.local = local;
    parts.domain = domain;
    parts.whole = local + "@" + domain;
    return true;
}

std::string FillUserName(const std::string &form, const AddressParts &address)
{
    static const struct {
        const char *name;
        std::string AddressParts::*part;
    } kPlaceholders[] = { { "%EMAILADDRESS%", &AddressParts::whole },
                          { "%EMAILLOCALPART%", &AddressParts::local },
                          { "%EMAILDOMAIN%", &AddressParts::domain } };
    std::string user;
    for (size_t i = 0; i < form.size();) {
        bool filled = false;
        for (const auto &one : kPlaceholders) {
            size_t n = strlen(one.name);
            if (form.compare(i, n, one.name) == 0) {
                user += address.*one.part;
                i += n;
                filled = true;
                break;
            }
        }
        if (!filled)
            user += form[i++];
    }
    return user;
}
