// The few server pages a browser sees (consent, sign-in, errors), in French.
#pragma once

#include <string>
#include <string_view>

namespace norvex::dev {

std::string html_escape(std::string_view s);
// A complete page with the shared look; `body` is already HTML.
std::string html_page(const std::string& title, const std::string& body);

}  // namespace norvex::dev
