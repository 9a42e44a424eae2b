// Settings of ours that a connection URI carries beside the client
// library's own: query parameters named vantor_..., taken out of the URI
// before the client library sees it (it refuses names it does not know).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantor::db {

struct UriSettings {
    std::string uri;  // the URI without our parameters
    // Our parameters in the order given, values percent-decoded.
    std::vector<std::pair<std::string, std::string>> own;

    // The value of our parameter `name`, or null when the URI does not set it.
    const std::string* find(std::string_view name) const;
};

UriSettings takeOwnSettings(std::string_view uri);

// The value of a hexadecimal digit, -1 for any other character.
int hexValue(char c);
// The text with every well-formed %XX decoded; other characters as they are.
std::string percentDecoded(std::string_view text);

}  // namespace vantor::db
