/*
 * Escapes text for HTML and wraps a body in the complete page shared by the server's
 * browser-facing pages, in French and with inline styles.
 */
#include "http/html.hpp"

namespace norvex::dev {

// Each of the five characters that can open markup or end an attribute value is replaced by its
// entity. For example, a<b & "c" becomes a&lt;b &amp; &quot;c&quot;. The reserve covers only the
// unescaped length; the string grows further when entities are added.
std::string html_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Only the title is escaped here. The body goes in unchanged, so callers must escape any user text
// inside it with html_escape first.
std::string html_page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + html_escape(title) + "</title><style>"
           "body{font-family:system-ui,sans-serif;background:#f1f5f9;color:#0f172a;margin:0;padding:3rem 1rem}"
           "main{max-width:28rem;margin:auto;background:#fff;border-radius:12px;padding:2rem;"
           "box-shadow:0 10px 30px rgba(15,23,42,.08)}"
           "h1{font-size:1.3rem;margin:0 0 .75rem}p{line-height:1.5;color:#334155}"
           "fieldset{border:0;padding:0;margin:1.25rem 0}legend{font-weight:600;margin-bottom:.5rem}"
           "label.account{display:flex;gap:.75rem;align-items:center;padding:.55rem .7rem;border:1px solid #e2e8f0;"
           "border-radius:8px;margin-bottom:.4rem;cursor:pointer}label.account small{display:block;color:#64748b}"
           ".actions{display:flex;gap:.75rem}button{font:inherit;padding:.6rem 1.2rem;border-radius:8px;"
           "border:1px solid #cbd5e1;background:#fff;cursor:pointer}button.primary{background:#4f46e5;"
           "color:#fff;border-color:#4f46e5}.error{color:#b91c1c}"
           "</style></head><body><main>" +
           body + "</main></body></html>\n";
}

}  // namespace norvex::dev
