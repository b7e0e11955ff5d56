// Text rules shared by the records and the search: previews, mention tokens, folding.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvex::dev {

bool is_valid_utf8(std::string_view s);
std::string trim(std::string_view s);
std::size_t utf8_length(std::string_view s);

// Lower case without diacritics, for matching "éte" against "Été".
std::string fold_for_search(std::string_view s);

struct MentionToken {
    char sigil;  // '@' actor, '+' document, '#' channel
    std::string label;
    std::string id;
};
// Every "@[label](id)", "+[label](id)" and "#[label](id)" token of a stored message text.
std::vector<MentionToken> mention_tokens(std::string_view text);

// The one-line preview of a message text shown in channel lists.
std::string message_preview(std::string_view text);

// Plain text of a stored message (tokens replaced by sigil + label), for agents' replies.
std::string plain_text(std::string_view text);

}  // namespace norvex::dev
