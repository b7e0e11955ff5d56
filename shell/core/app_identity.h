#pragma once
// The application's fixed identity and main-window settings, compiled in.
#include <string_view>

namespace norvex {

inline constexpr std::string_view kProductName = "norvex";
inline constexpr std::string_view kVersion = "0.6.23";
inline constexpr std::string_view kIdentifier = "net.fernwick.norvex";
inline constexpr std::string_view kDescription = "Norvex";
inline constexpr std::string_view kPublisher = "Draxil";
inline constexpr std::string_view kDeepLinkScheme = "norvex";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "norvex";
inline constexpr int kMainWindowWidth = 1200;
inline constexpr int kMainWindowHeight = 800;
inline constexpr int kMainWindowMinWidth = 800;
inline constexpr int kMainWindowMinHeight = 600;

// The private origin the UI document is served from. It never changes between runs because the
// UI's local storage is keyed by it.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
inline constexpr std::string_view kStartDocument = "app://localhost/index.html";

}  // namespace norvex
