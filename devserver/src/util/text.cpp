/*
 * Handles UTF-8 text through GLib: validation, ASCII whitespace trimming, character counts,
 * accent- and case-insensitive folding, and the sigil[label](id) mention tokens inside stored
 * messages. One scanner, read_token, recognises a token at a given position. mention_tokens
 * collects tokens, while rewrite_tokens replaces each one with a callback's text. message_preview
 * and plain_text both build on rewrite_tokens.
 */
#include "util/text.hpp"

#include <glib.h>

#include "util/glib_ptr.hpp"

namespace norvex::dev {

bool is_valid_utf8(std::string_view s) {
    return g_utf8_validate_len(s.data(), static_cast<gssize>(s.size()), nullptr) != FALSE;
}

std::string trim(std::string_view s) {
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::size_t utf8_length(std::string_view s) {
    // Invalid UTF-8 falls back to the byte count, so a value is always returned.
    if (!is_valid_utf8(s)) return s.size();
    return static_cast<std::size_t>(g_utf8_strlen(s.data(), static_cast<gssize>(s.size())));
}

std::string fold_for_search(std::string_view s) {
    if (!is_valid_utf8(s)) return std::string(s);
    // NFD splits "é" into "e" plus a combining accent, which the loop drops as a non-spacing mark;
    // casefold then lowers the case, so "Été" becomes "ete".
    GCharPtr decomposed(g_utf8_normalize(s.data(), static_cast<gssize>(s.size()), G_NORMALIZE_NFD));
    if (!decomposed) return std::string(s);
    std::string stripped;
    for (const char* p = decomposed.get(); *p != '\0'; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (g_unichar_type(c) == G_UNICODE_NON_SPACING_MARK) continue;
        char buf[6];
        stripped.append(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
    }
    GCharPtr folded(g_utf8_casefold(stripped.c_str(), static_cast<gssize>(stripped.size())));
    return folded ? std::string(folded.get()) : stripped;
}

namespace {
bool is_token_id_char(char c) { return (c >= 'a' && c <= 'f') || (c >= '0' && c <= '9') || c == '-'; }

// Tries to read a token at position i; on success fills `out` and returns its end.
std::size_t read_token(std::string_view text, std::size_t i, MentionToken& out) {
    const char sigil = text[i];
    // Returns 0 for "no token"; a real token never ends at 0 because it spans at least the sigil.
    if ((sigil != '@' && sigil != '+' && sigil != '#') || i + 1 >= text.size() || text[i + 1] != '[') return 0;
    // The label runs to the first ']', so a label cannot contain ']' but may be empty.
    const std::size_t label_end = text.find(']', i + 2);
    if (label_end == std::string_view::npos || label_end + 1 >= text.size() || text[label_end + 1] != '(') return 0;
    std::size_t j = label_end + 2;
    const std::size_t id_start = j;
    while (j < text.size() && is_token_id_char(text[j])) ++j;
    // The id must be one or more of a-f, 0-9 and '-', closed by ')'; "@[A](xy)" is no token.
    if (j == id_start || j >= text.size() || text[j] != ')') return 0;
    out.sigil = sigil;
    out.label = std::string(text.substr(i + 2, label_end - i - 2));
    out.id = std::string(text.substr(id_start, j - id_start));
    // One past the ')': "@[A](f)" read at 0 returns 7.
    return j + 1;
}

template <typename OnToken>
std::string rewrite_tokens(std::string_view text, OnToken on_token) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        MentionToken tok;
        if (const std::size_t end = read_token(text, i, tok); end != 0) {
            out += on_token(tok);
            i = end;
        } else {
            // Non-token bytes are copied one at a time, so multibyte characters pass through
            // unchanged.
            out.push_back(text[i]);
            ++i;
        }
    }
    return out;
}
}  // namespace

std::vector<MentionToken> mention_tokens(std::string_view text) {
    std::vector<MentionToken> found;
    for (std::size_t i = 0; i < text.size();) {
        MentionToken tok;
        if (const std::size_t end = read_token(text, i, tok); end != 0) {
            found.push_back(std::move(tok));
            i = end;
        } else {
            ++i;
        }
    }
    return found;
}

std::string message_preview(std::string_view text) {
    const std::string labels = rewrite_tokens(text, [](const MentionToken& t) { return t.label; });
    std::string cleaned;
    bool in_space = false;
    for (char c : labels) {
        // Markdown marker characters are dropped everywhere, including those inside labels.
        if (c == '*' || c == '_' || c == '~' || c == '`' || c == '#' || c == '>') continue;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            in_space = true;
            continue;
        }
        // Whitespace runs collapse to one space that is written only before a following character,
        // so leading and trailing whitespace vanish.
        if (in_space && !cleaned.empty()) cleaned.push_back(' ');
        in_space = false;
        cleaned.push_back(c);
    }
    // Invalid UTF-8 is returned uncut; longer text keeps 79 characters plus an ellipsis, so a
    // preview is at most 80 characters.
    if (!is_valid_utf8(cleaned) || utf8_length(cleaned) <= 80) return cleaned;
    const char* cut = g_utf8_offset_to_pointer(cleaned.c_str(), 79);
    return std::string(cleaned.c_str(), static_cast<std::size_t>(cut - cleaned.c_str())) + "\u2026";
}

std::string plain_text(std::string_view text) {
    return rewrite_tokens(text, [](const MentionToken& t) { return std::string(1, t.sigil) + t.label; });
}

}  // namespace norvex::dev
