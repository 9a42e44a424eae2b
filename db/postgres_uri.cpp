// Reading PostgreSQL connection URIs before the client library does: see
// postgres_uri.h.  The rules follow how the library itself splits a URI
// (credentials up to the first @ before any /, hosts up to the first / or
// ?, parameters after the ?), so that whatever passes here is read the same
// way there, and nothing of a password can end up in a host name or a user
// name that the library or the server would repeat.
#include "db/postgres_uri.h"
#include "db/uri_settings.h"

#include <algorithm>
#include <cctype>

namespace vantor::db::pg {

namespace {

// Takes % so that percent-escapes in a host name pass. The cast matters because std::isalnum is
// undefined for a negative char.
bool hostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
}

// Tells whether a rejected parameter name may be quoted in the error: a name with other characters
// could be a stray piece of a password, so the message leaves it out.
bool plainName(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Keeps both spellings, since a message may repeat either: "p%40ss" is stored as written and as
// "p@ss". A secret without escapes is stored once.
void addSecret(std::vector<std::string>& secrets, std::string_view written) {
    if (written.empty()) return;
    secrets.emplace_back(written);
    std::string plain = percentDecoded(written);
    if (plain != written) secrets.push_back(std::move(plain));
}

class Reader {
public:
    explicit Reader(const std::string& variable) : variable_(variable) {}
    Error invalid(const std::string& why) const {
        return Error{ErrorKind::ConnectionLost, "08001",
                     variable_ + " holds no usable PostgreSQL connection URI: " + why +
                         " (the URI is not shown: it may hold a password)"};
    }

private:
    // A reference, so the string handed to the constructor must outlive the reader.
    const std::string& variable_;
};

// One host of the host list, with its port.
std::string hostProblem(std::string_view host) {
    std::string_view port;
    // Brackets come first because the colons inside an IPv6 address would otherwise be taken for
    // the port's: "[::1]:5432" leaves ":5432" as the port.
    if (!host.empty() && host.front() == '[') {
        size_t close = host.find(']');
        if (close == std::string_view::npos) return "the [ of an IPv6 address is not closed";
        for (char c : host.substr(1, close - 1))
            if (hexValue(c) < 0 && c != ':' && c != '.' && c != '%') return "an IPv6 address holds a character no address has";
        port = host.substr(close + 1);
    } else {
        size_t colon = host.find(':');
        for (char c : host.substr(0, colon)) {
            // The credentials end at the first @, so a second one lands here: "u:p@ss@h" leaves
            // "ss@h" as the host.
            if (c == '@') return "the host part holds an @: write an @ of a user name or password as %40";
            if (!hostCharacter(c))
                return "a host name holds a character no host name has: write a / or : of a user name or password as "
                       "%2F or %3A, a socket folder as host=%2Fpath";
        }
        if (colon != std::string_view::npos) port = host.substr(colon);
    }
    if (port.empty()) return {};
    if (port.front() != ':') return "a host is followed by something that is not a port";
    port.remove_prefix(1);
    if (port.empty()) return {};
    // The order keeps std::stoi from throwing: by the time it runs, the text is known to be one to
    // five digits.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port)) == 0 || std::stoi(std::string(port)) > 65535)
        return "a port is not a number from 1 to 65535 (write a / of a password as %2F)";
    return {};
}

}  // namespace

// Checks the characters and escapes of the whole URI first, then cuts it into credentials, hosts
// and parameters. The later steps can therefore decode without meeting a broken escape.
Result<ConnectionUri> readConnectionUri(std::string_view uri, const std::string& variable,
                                        bool (*knownParameter)(std::string_view name)) {
    const Reader reader(variable);
    size_t start = 0;
    for (std::string_view scheme : {std::string_view("postgresql://"), std::string_view("postgres://")})
        if (uri.substr(0, scheme.size()) == scheme) start = scheme.size();
    if (start == 0) return reader.invalid("it does not begin with postgresql:// or postgres://");
    for (size_t i = 0; i < uri.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        if (c < 0x20 || c == 0x7f) return reader.invalid("it holds a control character");
        if (c == ' ') return reader.invalid("it holds a blank: write a blank as %20");
        if (c != '%') continue;
        if (i + 2 >= uri.size() || hexValue(uri[i + 1]) < 0 || hexValue(uri[i + 2]) < 0)
            return reader.invalid("a % is not followed by two hex digits: write a % itself as %25");
        if (uri[i + 1] == '0' && uri[i + 2] == '0') return reader.invalid("it holds %00, which stands for no character");
    }

    ConnectionUri result;
    const std::string_view rest = uri.substr(start);
    // A character that is absent gives npos, which is larger than any index, so the comparisons
    // below treat it as standing after everything else.
    const size_t slash = rest.find('/'), at = rest.find('@'), question = rest.find('?');
    size_t hostStart = 0;
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
        if (question < at) return reader.invalid("an @ stands among the parameters: write an @ there as %40");
        const std::string_view credentials = rest.substr(0, at);
        // The first colon ends the user name, so "u:a:b@h" yields the secret "a:b".
        if (size_t colon = credentials.find(':'); colon != std::string_view::npos)
            addSecret(result.secrets, credentials.substr(colon + 1));
        hostStart = at + 1;
    }
    const size_t hostEnd = std::min(rest.find_first_of("/?", hostStart), rest.size());
    std::string_view hosts = rest.substr(hostStart, hostEnd - hostStart);
    while (true) {
        const size_t comma = hosts.find(',');
        if (std::string problem = hostProblem(hosts.substr(0, comma)); !problem.empty()) return reader.invalid(problem);
        if (comma == std::string_view::npos) break;
        hosts.remove_prefix(comma + 1);
    }
    // Catches a raw / in a password whose front part passed as a port: "u:12/x@h" reads as host u,
    // port 12, and the @ after the slash gives it away.
    if (hostEnd < rest.size() && rest[hostEnd] == '/' && rest.find('@', hostEnd) != std::string_view::npos &&
        rest.find('@', hostEnd) < question)
        return reader.invalid("an @ stands after the host: write a / of a user name or password as %2F");

    // No ? can stand in the credentials at this point, because a ? before their @ was refused
    // above. The first one therefore starts the parameters.
    const size_t queryStart = uri.find('?', start);
    result.libpqUri = std::string(uri.substr(0, queryStart));
    std::string kept;
    std::string_view query = queryStart == std::string_view::npos ? std::string_view() : uri.substr(queryStart + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (parameter.empty()) continue;
        const size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) return reader.invalid("a parameter after the ? has no =");
        // The name is compared in decoded form, so an escaped spelling of a known name is
        // recognised too. The value stays as written.
        const std::string name = percentDecoded(parameter.substr(0, equals));
        const std::string_view value = parameter.substr(equals + 1);
        if (name == "vantor_deadline") {
            // Seven digits at most, so the largest value, 9999999, fits an int and std::stoi
            // cannot overflow.
            if (value.empty() || value.size() > 7 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return reader.invalid("vantor_deadline takes a whole number of seconds (0 turns the deadline off)");
            result.deadlineSeconds = std::stoi(std::string(value));
            continue;
        }
        if (!knownParameter(name) && name.compare(0, 7, "vantor_") != 0) {
            if (!plainName(name)) return reader.invalid("a parameter's name holds characters no parameter name has");
            return reader.invalid("\"" + name + "\" is not a parameter the PostgreSQL client knows");
        }
        if (name == "password" || name == "sslpassword") addSecret(result.secrets, value);
        // The query is rebuilt from the parameters that stay, in their written form. The first
        // gets the ?, so taking out vantor_deadline leaves no stray separator, and "a=1&&b=2"
        // becomes "?a=1&b=2".
        kept += kept.empty() ? "?" : "&";
        kept += parameter;
    }
    result.libpqUri += kept;
    // Longest first, so that a secret holding another is masked whole.
    std::sort(result.secrets.begin(), result.secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return result;
}

std::string masked(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // An empty secret would match at every position, and the loop below would not end.
        if (secret.empty()) continue;
        // The search resumes behind the four stars just written. A secret that is itself a star
        // would otherwise match its own mask again and again.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
            text.replace(at, secret.size(), "****");
    }
    return text;
}

}  // namespace vantor::db::pg
