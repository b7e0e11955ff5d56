#include "app_window.h"

#include <memory>
#include <optional>

#include "../core/app_identity.h"
#include "desktop.h"
#include "engine_environment.h"
#include "page_scripts.h"
#include "worker.h"

namespace norvex {
namespace {

std::string dump_json(const nlohmann::json& value) {
  // Invalid UTF-8 in a result must not throw on the way out.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps the reply and its script context alive until the answer is sent on the main loop.
struct PendingReply {
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { webkit_script_message_reply_unref(reply); }
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

void send_reply(const std::shared_ptr<PendingReply>& pending, const BridgeResult& result) {
  if (result.ok) {
    const std::string text = dump_json(result.value);
    auto value = adopt(jsc_value_new_string(pending->context.get(), text.c_str()));
    webkit_script_message_reply_return_value(pending->reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, result.error.c_str());
  }
}

// The only document is our own, embedded in the executable: the engine's resource caches sized for
// browsing many sites only hold memory. NORVEX_WEB_CACHE_MODEL=web-browser (the engine's default) or
// document-browser brings them back for comparison.
void apply_context_settings(WebKitWebContext* context) {
  WebKitCacheModel model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
  if (env_is("NORVEX_WEB_CACHE_MODEL", "web-browser")) model = WEBKIT_CACHE_MODEL_WEB_BROWSER;
  if (env_is("NORVEX_WEB_CACHE_MODEL", "document-browser")) model = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;
  webkit_web_context_set_cache_model(context, model);
}

// The document is text, lists and forms: painting it directly costs less than a composited
// layer tree, which kept the web process ~140 MiB larger and repainted in software under every
// animation. NORVEX_ACCELERATED_COMPOSITING=1 brings compositing back for comparison.
void apply_engine_settings(WebKitSettings* settings) {
  if (!accelerated_compositing_wanted()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // A single-page app never goes back to a previous document: keeping one in memory is waste.
  webkit_settings_set_enable_page_cache(settings, FALSE);
}

// Parses a limit in MB; nullopt for anything that is not a plain positive number.
std::optional<guint> megabytes(const char* text) {
  if (!text || !*text) return std::nullopt;
  guint64 value = 0;
  if (!g_ascii_string_to_unsigned(text, 10, 0, G_MAXUINT, &value, nullptr)) return std::nullopt;
  return static_cast<guint>(value);
}

}  // namespace

GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager) {
  // NORVEX_WEB_MEMORY_LIMIT_MB=<n> sets the web processes' memory limit for comparison; 0 leaves
  // the engine's own (the machine's memory, at most 3 GB).
  guint limit_mb = kWebMemoryLimitMb;
  if (auto chosen = megabytes(g_getenv("NORVEX_WEB_MEMORY_LIMIT_MB"))) limit_mb = *chosen;
  if (limit_mb == 0) {
    return adopt(webkit_web_context_new_with_website_data_manager(data_manager));
  }
  // Read by the engine only when the context is built: the property is construct-only.
  std::unique_ptr<WebKitMemoryPressureSettings, decltype(&webkit_memory_pressure_settings_free)> pressure(
      webkit_memory_pressure_settings_new(), &webkit_memory_pressure_settings_free);
  webkit_memory_pressure_settings_set_memory_limit(pressure.get(), limit_mb);
  return adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                               "memory-pressure-settings", pressure.get(), nullptr)));
}

AppWindow::AppWindow(WebKitWebContext* context, const Bridge& bridge, WindowOptions options)
    : bridge_(bridge), options_(std::move(options)), content_manager_(adopt(webkit_user_content_manager_new())) {
  apply_context_settings(context);
  const std::string world(page_scripts::kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_manager_.get(), std::string(page_scripts::kBridgeHandler).c_str(), world.c_str());
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {origin_pattern.c_str(), nullptr};
  const std::string relay(page_scripts::kRelay);
  WebKitUserScript* script =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), script);
  webkit_user_script_unref(script);

  // The page's notification interface lives in the page's own world, where the UI looks for it.
  const std::string notifications(page_scripts::kNotificationInterface);
  WebKitUserScript* notification_script =
      webkit_user_script_new(notifications.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager_.get(), notification_script);
  webkit_user_script_unref(notification_script);

  const std::string signal = "script-message-with-reply-received::" + std::string(page_scripts::kBridgeHandler);
  connections_.emplace_back(content_manager_.get(), g_signal_connect(content_manager_.get(), signal.c_str(),
                                                                     G_CALLBACK(on_script_message), this));

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_manager_.get(), "is-controlled-by-automation",
                                       options_.controlled_by_automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  apply_engine_settings(settings);

  // Workspace instances are arbitrary servers that know nothing of this app's origin, so the
  // UI's own requests to them are exempt from CORS. Safe because this view only ever shows our
  // embedded document: navigation away from the app origin is refused below.
  const char* cors_allow[] = {"http://*/*", "https://*/*", nullptr};
  webkit_web_view_set_cors_allowlist(view_, cors_allow);

  connections_.emplace_back(view_, g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this));
  connections_.emplace_back(view_, g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this));
  connections_.emplace_back(view_, g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this));
  connections_.emplace_back(view_, g_signal_connect(view_, "notify::title", G_CALLBACK(on_title_changed), this));

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, options_.title.c_str());
  gtk_window_set_default_size(window_, options_.width, options_.height);
  GdkGeometry hints{};
  hints.min_width = options_.min_width;
  hints.min_height = options_.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_name(GTK_WIDGET(window_), options_.label.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connections_.emplace_back(window_, g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this));
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

AppWindow::~AppWindow() {
  connections_.clear();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void AppWindow::load(const std::string& uri) { webkit_web_view_load_uri(view_, uri.c_str()); }

void AppWindow::start_dragging() {
  if (last_press_.button == 0) return;
  gtk_window_begin_move_drag(window_, last_press_.button, last_press_.x_root, last_press_.y_root, last_press_.time);
}

void AppWindow::toggle_maximize() {
  if (is_maximized()) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

bool AppWindow::is_maximized() const { return gtk_window_is_maximized(window_); }

void AppWindow::emit_event(const std::string& json) {
  auto argument = nlohmann::json(json).dump();  // the JSON text as a JS string literal
  const std::string script = "window.__norvexEmit(" + argument + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, std::string(page_scripts::kBridgeWorld).c_str(),
                                      nullptr, nullptr, nullptr, nullptr);
}

gboolean AppWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer self_ptr) {
  auto* self = static_cast<AppWindow*>(self_ptr);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  if (!jsc_value_is_string(message)) {
    send_reply(pending, BridgeResult::failure("malformed bridge message"));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(message));
  const char* uri = webkit_web_view_get_uri(self->view_);
  CallerContext caller{self->options_.label, uri ? uri : ""};

  self->bridge_.handle(caller, text.get(), [pending](BridgeResult result) {
    if (g_main_context_is_owner(g_main_context_default())) {
      send_reply(pending, result);
      return;
    }
    // Worker threads never touch WebKit: the answer goes out from the main loop.
    post_to_main_loop([pending, result = std::move(result)] { send_reply(pending, result); });
  });
  return TRUE;
}

gboolean AppWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_app_origin(target) || target == kAppOrigin || target.starts_with("about:"))) {
    return FALSE;  // our own document, or an inline frame of it
  }
  // Nothing else is ever shown inside this view; a link the user followed opens in the system
  // browser instead, when the opener's own target check lets it through.
  if (uri && webkit_navigation_action_is_user_gesture(action)) {
    if (std::string error = open_externally(uri); !error.empty()) g_warning("%s", error.c_str());
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean AppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self_ptr) {
  auto* self = static_cast<AppWindow*>(self_ptr);
  self->last_press_ = {static_cast<int>(event->button), static_cast<int>(event->x_root),
                       static_cast<int>(event->y_root), event->time};
  return FALSE;
}

void AppWindow::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer self_ptr) {
  auto* self = static_cast<AppWindow*>(self_ptr);
  // The page names the open conversation; without a title the window keeps its own.
  const char* title = webkit_web_view_get_title(view);
  if (self->window_) gtk_window_set_title(self->window_, title && *title ? title : self->options_.title.c_str());
}

void AppWindow::on_view_close(WebKitWebView*, gpointer self_ptr) {
  auto* self = static_cast<AppWindow*>(self_ptr);
  gtk_widget_destroy(GTK_WIDGET(self->window_));
}

void AppWindow::on_window_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<AppWindow*>(self_ptr);
  self->connections_.clear();
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->on_destroyed) self->on_destroyed();
}

}  // namespace norvex
