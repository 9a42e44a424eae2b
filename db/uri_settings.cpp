// Splitting our own parameters off a connection URI: see uri_settings.h.
#include "db/uri_settings.h"

namespace vantor::db {

namespace {

// The query is cut at each "&", and parameters whose decoded name starts with this prefix move to
// a list that is searched by name. The others go back into the URI as they were written.
constexpr std::string_view ownPrefix = "vantor_";

}  // namespace

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hexadecimal digits behind it is copied as it is: "%4" stays "%4",
        // while "%41" becomes "A".
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const std::string* UriSettings::find(std::string_view name) const {
    const std::string* found = nullptr;
    // Bound by reference, so the pointer returned leads into own and holds only while that list is
    // unchanged.
    for (const auto& [key, value] : own)
        if (key == name) found = &value;  // the last one given counts, as in libpq
    return found;
}

UriSettings takeOwnSettings(std::string_view uri) {
    UriSettings settings;
    size_t query = uri.find('?');
    if (query == std::string_view::npos) {
        settings.uri = std::string(uri);
        return settings;
    }
    settings.uri = std::string(uri.substr(0, query));
    std::string kept;
    std::string_view rest = uri.substr(query + 1);
    while (!rest.empty()) {
        size_t end = rest.find('&');
        std::string_view parameter = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        std::string_view key = parameter.substr(0, parameter.find('='));
        // The name is decoded before the comparison, so "%76antor_a" is taken out as well.
        if (percentDecoded(key).compare(0, ownPrefix.size(), ownPrefix) == 0) {
            // "vantor_a" and "vantor_a=" both give an empty value.
            std::string_view value = key.size() < parameter.size() ? parameter.substr(key.size() + 1) : "";
            settings.own.emplace_back(percentDecoded(key), percentDecoded(value));
            continue;
        }
        if (parameter.empty()) continue;
        kept += kept.empty() ? "" : "&";
        kept += parameter;
    }
    // With nothing kept the "?" goes too: "db?vantor_a=1" becomes "db", and "db?vantor_a=1&&x=%32"
    // becomes "db?x=%32".
    if (!kept.empty()) settings.uri += "?" + kept;
    return settings;
}

}  // namespace vantor::db
